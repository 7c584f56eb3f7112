// The one place an AudioFrame is made, for render, analyze and the live
// views alike, so that a picture depends only on the samples around its time.
//
// The host's own bytes 0..1027, as the ABI header documents them:
// positionMs, then 512 samples per channel centred on the frame's time,
// 128 + 127 * s rounded; then each channel's spectrum from SpectrumAnalyzer.
#pragma once

#include <cstdint>

#include "host/analysis/fft_analyzer.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

// Fills `frame` from `count` interleaved stereo sample frames at `stereo`,
// where index `centre` is the frame's time; indices outside 0..count-1 read
// as silence.
void fillAudioFrame(const float* stereo, std::int64_t count, std::int64_t centre, std::uint32_t positionMs,
                    SpectrumAnalyzer& analyzer, AudioFrame& frame);

// Samples either side of the centre that fillAudioFrame reads.
int audioFrameHalfWindow(const SpectrumAnalyzer& analyzer);

}  // namespace skelmir::host
