// The analysis of each frame: the window of sound around its moment turned
// into the AudioFrame the plug-in is given. The same for every source, so
// that a song looks the same in a render, a window and a GStreamer pipeline.
#pragma once

#include <cstdint>

#include "host/analysis/fft_analyzer.h"
#include "host/analysis/sound_window.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

class FrameAnalysis {
public:
    // The sample rates it takes, from telephone sound to studio rates.
    static constexpr int kLowestRate = 8000;
    static constexpr int kHighestRate = 192000;

    explicit FrameAnalysis(int sampleRate);

    int sampleRate() const { return sampleRate_; }
    // Samples on either side of a frame's moment that its analysis reads.
    std::int64_t reach() const { return reach_; }
    // The same for a track at `sampleRate`, without an analyser.
    static std::int64_t reachAt(int sampleRate);
    void analyse(const SoundWindow& sound, AudioFrame& frame);

private:
    int sampleRate_;
    SpectrumAnalyzer analyzer_;
    std::int64_t reach_;
};

}  // namespace skelmir::host
