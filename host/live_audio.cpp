/*
 * Keeps a sliding stretch of decoded stereo sound and builds from it the waveform and spectrum
 * around a chosen sample. Positions are track indices throughout, so callers need not know how
 * much has been dropped.
 */
#include "host/live_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skelmir::host {

void SampleHistory::append(const float* stereo, std::int64_t frames) {
    if (frames <= 0) return;
    samples_.insert(samples_.end(), stereo, stereo + frames * 2);
}

void SampleHistory::dropBefore(std::int64_t index) {
    if (index <= begin()) return;
    // Clamped to the end, so an index beyond what was appended empties the history and moves
    // begin() no further than end().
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
    // Counted from begin_, not begin(), because dropped samples stay in the vector until it is
    // compacted.
    return samples_[static_cast<std::size_t>(index - begin_) * 2 + static_cast<std::size_t>(channel)];
}

LiveAnalysis::LiveAnalysis(int sampleRate) : sampleRate_(sampleRate), analyzer_(sampleRate) {
    // The wider of the two windows sets the reach, so history kept that far back serves both.
    half_ = std::max(analyzer_.windowSize(), SKELMIR_WAVEFORM_SAMPLES) / 2;
    channel_.resize(static_cast<std::size_t>(analyzer_.windowSize()));
}

void LiveAnalysis::frameAt(const SampleHistory& history, std::int64_t centre, AudioFrame& frame) {
    std::memset(&frame, 0, sizeof frame);
    frame.positionMs = static_cast<std::uint32_t>(std::max<std::int64_t>(0, centre) * 1000 / sampleRate_);
    const int wave = SKELMIR_WAVEFORM_SAMPLES;
    const int size = analyzer_.windowSize();
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < wave; ++i) {
            const double s = std::clamp<double>(history.at(centre - wave / 2 + i, c), -1.0, 1.0);
            // Maps -1 to 1, silence to 128 and +1 to 255; the clamp keeps louder samples from
            // wrapping round in the byte.
            frame.waveform[c][i] = static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * s));
        }
        for (int i = 0; i < size; ++i) channel_[static_cast<std::size_t>(i)] = history.at(centre - size / 2 + i, c);
        analyzer_.analyze(channel_.data(), 1, frame.spectrum[c]);
    }
}

}  // namespace skelmir::host
