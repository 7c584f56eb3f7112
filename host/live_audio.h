// What the live view needs of the track: the decoded samples around the
// position being heard, and the AudioFrame of any position, built as a render
// builds the frame whose analysis window is centred on the same sample.
#pragma once

#include <cstdint>
#include <vector>

#include "host/fft_analyzer.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

// Interleaved stereo samples [begin(), end()) of a track, appended at the end
// as they are decoded and dropped from the front once played, so memory stays
// bounded whatever the track's length.
class SampleHistory {
public:
    std::int64_t begin() const { return begin_ + static_cast<std::int64_t>(offset_ / 2); }
    std::int64_t end() const { return begin_ + static_cast<std::int64_t>(samples_.size() / 2); }
    void append(const float* stereo, std::int64_t frames);
    // Forgets the samples before `index`.
    void dropBefore(std::int64_t index);
    // Sample `index` of `channel` (0 left, 1 right); 0 outside [begin, end).
    float at(std::int64_t index, int channel) const;
    // Floats held, for checking that memory stays bounded.
    std::size_t capacityFloats() const { return samples_.capacity(); }

private:
    std::int64_t begin_ = 0;   // track index of samples_[0]
    std::size_t offset_ = 0;   // floats of samples_ already dropped
    std::vector<float> samples_;
};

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
    std::vector<float> channel_;
};

}  // namespace skelmir::host
