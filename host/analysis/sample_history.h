// Interleaved stereo samples [begin(), end()) of a track, appended at the end
// as they are decoded and dropped from the front once played, so memory stays
// bounded whatever the track's length.
#pragma once

#include <cstdint>
#include <vector>

namespace skelmir::host {

class SampleHistory {
public:
    std::int64_t begin() const { return begin_ + static_cast<std::int64_t>(offset_ / 2); }
    std::int64_t end() const { return begin_ + static_cast<std::int64_t>(samples_.size() / 2); }
    // The samples from begin(), interleaved: end() - begin() frames.
    const float* data() const { return samples_.data() + offset_; }
    void append(const float* stereo, std::int64_t frames);
    // Forgets the samples before `index`.
    void dropBefore(std::int64_t index);
    // Sample `index` of `channel` (0 left, 1 right); 0 outside [begin, end).
    float at(std::int64_t index, int channel) const;
    // Floats held, for checking that memory stays bounded.
    std::size_t capacityFloats() const { return samples_.capacity(); }

private:
    std::int64_t begin_ = 0;  // track index of samples_[0]
    std::size_t offset_ = 0;  // floats of samples_ already dropped
    std::vector<float> samples_;
};

}  // namespace skelmir::host
