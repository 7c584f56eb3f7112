// Decoder + clock + analyser: hands out the AudioFrame of each video frame in
// order, reading the track once, front to back, with a window of a few
// thousand samples in memory whatever the track's length.
//
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/analysis/audio_frame.h"
#include "host/analysis/fft_analyzer.h"
#include "host/analysis/frame_clock.h"
#include "host/sources/audio_decoder.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

class AudioFeed {
public:
    // The decoder must outlive the feed; the feed seeks it.
    AudioFeed(AudioDecoder& decoder, const FrameClock& clock);

    std::int64_t frameCount() const { return clock_.frameCount(); }
    // Fills frame `next` and moves on; false after the last frame.
    bool next(AudioFrame& frame);

private:
    // Makes samples [from, to) available in window_ (track sample indices).
    void fill(std::int64_t from, std::int64_t to);

    AudioDecoder& decoder_;
    FrameClock clock_;
    SpectrumAnalyzer analyzer_;
    int half_;                      // half the widest window
    std::vector<float> window_;     // interleaved stereo from windowStart_
    std::int64_t windowStart_ = 0;  // track sample index of window_[0]
    std::int64_t decoded_ = 0;      // track sample index of the next sample to read
    bool ended_ = false;
    std::int64_t frame_ = 0;
};

// Runs an AudioFeed on its own thread, a bounded number of frames ahead of
// the consumer.
class AudioFeedAhead {
public:
    AudioFeedAhead(AudioDecoder& decoder, const FrameClock& clock, std::size_t ahead = 120);
    ~AudioFeedAhead();
    std::int64_t frameCount() const { return frameCount_; }
    // Blocks until the next frame is ready; false after the last. Rethrows
    // an error of the feed's thread.
    bool next(AudioFrame& frame);

private:
    void run();

    AudioFeed feed_;
    std::int64_t frameCount_;
    std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AudioFrame> queue_;
    bool done_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace skelmir::host
