// The sound of each frame of a render, or of `analyze`: the track read once,
// front to back, by the frame clock, with a window of a few thousand samples
// in memory whatever the track's length.
#pragma once

#include <cstdint>
#include <vector>

#include "host/analysis/frame_clock.h"
#include "host/engine/sound_source.h"
#include "host/sources/audio_decoder.h"

namespace skelmir::host {

class FileFeed : public SoundSource {
public:
    // The decoder must outlive the feed; the feed seeks it.
    FileFeed(AudioDecoder& decoder, const FrameClock& clock);

    int sampleRate() const override { return clock_.sampleRate; }
    std::int64_t frameCount() const { return clock_.frameCount(); }
    // The window of frame `next`, then moves on; false after the last frame.
    bool next(SoundWindow& window) override;

private:
    // Makes samples [from, to) available in window_ (track sample indices).
    void fill(std::int64_t from, std::int64_t to);

    AudioDecoder& decoder_;
    FrameClock clock_;
    std::int64_t reach_;            // samples either side of a frame's moment
    std::vector<float> window_;     // interleaved stereo from windowStart_
    std::int64_t windowStart_ = 0;  // track sample index of window_[0]
    std::int64_t decoded_ = 0;      // track sample index of the next sample to read
    bool ended_ = false;
    std::int64_t frame_ = 0;
};

}  // namespace skelmir::host
