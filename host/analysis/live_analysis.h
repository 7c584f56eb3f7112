// The AudioFrame of any position of a track being played, from the samples
// kept around the position being heard: the frame a render makes for the
// same centre sample.
#pragma once

#include <cstdint>

#include "host/analysis/fft_analyzer.h"
#include "host/analysis/sample_history.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

class LiveAnalysis {
public:
    explicit LiveAnalysis(int sampleRate);
    // Samples on either side of a frame's centre that the frame reads.
    std::int64_t reach() const { return half_; }
    // The frame for the audio centred on track sample `centre`.
    void frameAt(const SampleHistory& history, std::int64_t centre, AudioFrame& frame);

private:
    int sampleRate_;
    SpectrumAnalyzer analyzer_;
    std::int64_t half_;
};

}  // namespace skelmir::host
