/*
 * Gives each frame of the clock its stretch of the track as a view into one sliding buffer. next
 * works out the centre sample, fill drops what lies behind it and decodes ahead, and the caller's
 * window is pointed at the result. The decoder is positioned once, on construction, and only read
 * forward after that.
 */
#include "host/sources/file_feed.h"

#include <algorithm>

#include "host/analysis/frame_analysis.h"

namespace skelmir::host {

FileFeed::FileFeed(AudioDecoder& decoder, const FrameClock& clock)
    : decoder_(decoder), clock_(clock), reach_(FrameAnalysis::reachAt(clock.sampleRate)) {
    windowStart_ = std::max<std::int64_t>(0, clock_.startSample - reach_);
    decoded_ = windowStart_;
    decoder_.seek(windowStart_);
}

void FileFeed::fill(std::int64_t from, std::int64_t to) {
    // Drop what lies before `from`.
    if (from > windowStart_) {
        const std::int64_t have = static_cast<std::int64_t>(window_.size() / 2);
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
            // The window is empty here, so it restarts at the decoder's position, which is short
            // of `from` if the track ended during the skip.
            windowStart_ = decoded_;
        }
    }
    const std::int64_t chunk = 4096;
    while (!ended_ && decoded_ < to) {
        const std::size_t old = window_.size();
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

bool FileFeed::next(SoundWindow& window) {
    if (frame_ >= clock_.frameCount()) return false;
    const std::int64_t centre = clock_.centerSample(frame_);
    fill(centre - reach_, centre + reach_);
    // Points into window_ without copying, so it holds only until the following call, whose fill
    // may shift or reallocate the buffer.
    window.stereo = window_.data();
    window.count = static_cast<std::int64_t>(window_.size() / 2);
    // Relative to the window: centre 10000 with windowStart_ 8000 gives 2000.
    window.centre = centre - windowStart_;
    window.positionMs = clock_.positionMs(frame_);
    ++frame_;
    return true;
}

}  // namespace skelmir::host
