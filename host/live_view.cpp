// Placeholders until the live views are written: they say so and fail.
#include "host/live_view.h"

#include <cstdio>

#include "host/host_error.h"

namespace skelmir::host {

int runPlay(const PlayOptions&) {
    std::fprintf(stderr, "skelmir: play is not available yet\n");
    return kExitFailure;
}

int runShapeWatch(const ShapeOptions&) {
    std::fprintf(stderr, "skelmir: shape --watch is not available yet\n");
    return kExitFailure;
}

}  // namespace skelmir::host
