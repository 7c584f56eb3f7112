/*
 * Describes a stretch of a SampleHistory without copying it: the window points into the history's
 * own buffer, so use it before the next append or dropBefore.
 */
#include "host/analysis/sound_window.h"

#include <algorithm>

namespace skelmir::host {

SoundWindow windowAround(const SampleHistory& history, std::int64_t centre, int sampleRate) {
    SoundWindow window;
    window.stereo = history.data();
    window.count = history.end() - history.begin();
    window.centre = centre - history.begin();
    window.positionMs = static_cast<std::uint32_t>(std::max<std::int64_t>(0, centre) * 1000 / sampleRate);
    return window;
}

}  // namespace skelmir::host
