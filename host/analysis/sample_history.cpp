#include "host/analysis/sample_history.h"

#include <algorithm>

namespace skelmir::host {

void SampleHistory::append(const float* stereo, std::int64_t frames) {
    if (frames <= 0) return;
    samples_.insert(samples_.end(), stereo, stereo + frames * 2);
}

void SampleHistory::dropBefore(std::int64_t index) {
    if (index <= begin()) return;
    const std::int64_t drop = std::min(index, end()) - begin();
    offset_ += static_cast<std::size_t>(drop) * 2;
    // Move the rest down once the dropped part outweighs it, so each sample
    // is moved about once.
    if (offset_ >= samples_.size() / 2) {
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(offset_));
        begin_ += static_cast<std::int64_t>(offset_ / 2);
        offset_ = 0;
    }
}

float SampleHistory::at(std::int64_t index, int channel) const {
    if (index < begin() || index >= end()) return 0.0f;
    return samples_[static_cast<std::size_t>(index - begin_) * 2 + static_cast<std::size_t>(channel)];
}

}  // namespace skelmir::host
