// `render` with several tracks, or with --jobs or --format: one video per
// track into a folder, each rendered by a process of its own, several at a
// time.
#pragma once

#include "host/commands/render.h"

namespace skelmir::host {

// `given` (may be null) passes the command line's options on to each
// track's render, as they were given.
int renderEachTrack(const RenderOptions& options, const GivenOptions* given);

}  // namespace skelmir::host
