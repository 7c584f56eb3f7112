/*
 * Produces one analysed AudioFrame per video frame, on the caller's thread or on a worker that
 * runs ahead of it. AudioFeed::next takes a frame's centre sample from the clock, has fill slide
 * window_ over the samples around it and passes them to fillAudioFrame. AudioFeedAhead repeats
 * that in run and hands the frames over through queue_; mutex_ guards the queue and the stop, done
 * and error state, and changed_ signals changes to them. The decoder is positioned only on
 * construction, so frames come in ascending order.
 */
#include "host/sources/audio_feed.h"

#include <algorithm>
#include <cstring>

namespace skelmir::host {

AudioFeed::AudioFeed(AudioDecoder& decoder, const FrameClock& clock)
    : decoder_(decoder), clock_(clock), analyzer_(clock.sampleRate) {
    half_ = audioFrameHalfWindow(analyzer_);
    // Near the track's start this clamps to 0, as seek takes no negative frame; the first windows
    // then have fewer than half_ samples before their centre.
    windowStart_ = std::max<std::int64_t>(0, clock_.startSample - half_);
    decoded_ = windowStart_;
    decoder_.seek(windowStart_);
}

void AudioFeed::fill(std::int64_t from, std::int64_t to) {
    // Drop what lies before `from`.
    if (from > windowStart_) {
        const std::int64_t have = static_cast<std::int64_t>(window_.size() / 2);
        // With windowStart_ 1000, 4096 frames held and `from` 6000, all 4096 go, windowStart_
        // becomes 5096 and the other 904 are decoded and thrown away below.
        const std::int64_t drop = std::min(from - windowStart_, have);
        window_.erase(window_.begin(), window_.begin() + drop * 2);
        windowStart_ += drop;
        // Samples skipped over entirely (fps far below the window rate).
        if (windowStart_ < from) {
            std::vector<float> skip(8192);
            while (!ended_ && decoded_ < from) {
                std::int64_t n = decoder_.readStereo(skip.data(), std::min<std::int64_t>(4096, from - decoded_));
                if (n <= 0) ended_ = true;
                decoded_ += n;
            }
            windowStart_ = decoded_;
        }
    }
    const std::int64_t chunk = 4096;
    while (!ended_ && decoded_ < to) {
        const std::size_t old = window_.size();
        // Grown by a full chunk before the read and cut back to what arrived, so window_ holds
        // exactly the frames from windowStart_ to decoded_.
        window_.resize(old + static_cast<std::size_t>(chunk) * 2);
        std::int64_t n = decoder_.readStereo(window_.data() + old, chunk);
        if (n <= 0) {
            n = 0;
            ended_ = true;
        }
        window_.resize(old + static_cast<std::size_t>(n) * 2);
        decoded_ += n;
    }
}

bool AudioFeed::next(AudioFrame& frame) {
    if (frame_ >= clock_.frameCount()) return false;
    const std::int64_t centre = clock_.centerSample(frame_);
    fill(centre - half_, centre + half_);
    fillAudioFrame(window_.data(), static_cast<std::int64_t>(window_.size() / 2), centre - windowStart_,
                   clock_.positionMs(frame_), analyzer_, frame);
    ++frame_;
    return true;
}

AudioFeedAhead::AudioFeedAhead(AudioDecoder& decoder, const FrameClock& clock, std::size_t ahead)
    : feed_(decoder, clock), frameCount_(clock.frameCount()), ahead_(std::max<std::size_t>(1, ahead)) {
    thread_ = std::thread([this] { run(); });
}

AudioFeedAhead::~AudioFeedAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AudioFeedAhead::run() {
    try {
        AudioFrame frame;
        while (feed_.next(frame)) {
            // Locked only once the frame is made, so the consumer can empty the queue during
            // decoding.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || queue_.size() < ahead_; });
            if (stop_) return;
            queue_.push_back(frame);
            changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

bool AudioFeedAhead::next(AudioFrame& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || done_; });
    // Frames queued before a failure are handed out first; the error follows when the queue is
    // empty.
    if (queue_.empty()) {
        if (error_) std::rethrow_exception(error_);
        return false;
    }
    frame = queue_.front();
    queue_.pop_front();
    changed_.notify_all();
    return true;
}

}  // namespace skelmir::host
