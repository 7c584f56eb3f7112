// What the analysis of one frame reads: the samples around the moment the
// frame shows, as a source of sound hands them over.
#pragma once

#include <cstdint>

#include "host/analysis/sample_history.h"

namespace skelmir::host {

// Interleaved stereo samples, the frame's moment at index `centre` of them;
// indices outside [0, count) read as silence, so a window may end before
// the analysis' reach (the start and the end of a track).
struct SoundWindow {
    const float* stereo = nullptr;
    std::int64_t count = 0;
    std::int64_t centre = 0;
    std::uint32_t positionMs = 0;  // the moment's time in the track, whole milliseconds
};

// The window of `history` around track sample `centre` of a track at
// `sampleRate`.
SoundWindow windowAround(const SampleHistory& history, std::int64_t centre, int sampleRate);

}  // namespace skelmir::host
