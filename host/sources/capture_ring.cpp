/*
 * Hands live samples and device state from one thread to another under a single mutex. written_
 * counts every frame ever put in, and a frame's slot is that count modulo capacity_, so a reader
 * needs only a cursor in the same count to find what is new. The state setters raise version only
 * when they change something, which lets a reader compare one number.
 */
#include "host/sources/capture_ring.h"

#include <algorithm>

#include "host/analysis/finite_samples.h"

namespace skelmir::host {

CaptureRing::CaptureRing(std::int64_t capacityFrames)
    : ring_(static_cast<std::size_t>(capacityFrames) * 2, 0.0f), capacity_(capacityFrames) {}

// Expects mutex_ to be held by the caller; a null `stereo` means silence.
void CaptureRing::put(const float* stereo, std::int64_t frames) {
    // Only the newest capacity frames can survive this write.
    if (frames > capacity_) {
        if (stereo != nullptr) stereo += (frames - capacity_) * 2;
        // Skipped frames still count, so cursors stay in step: with a capacity of 100, a write of
        // 250 adds 150 here and stores the last 100.
        written_ += frames - capacity_;
        frames = capacity_;
    }
    while (frames > 0) {
        const std::int64_t at = written_ % capacity_;
        // Stops at the ring's end: at slot 90 of 100, 30 frames go in as 10, then 20 from slot 0.
        const std::int64_t run = std::min(frames, capacity_ - at);
        float* to = ring_.data() + at * 2;
        if (stereo != nullptr) {
            std::copy(stereo, stereo + run * 2, to);
            nonFinite_ += silenceNonFinite(to, run * 2);
            stereo += run * 2;
        } else {
            std::fill(to, to + run * 2, 0.0f);
        }
        written_ += run;
        frames -= run;
    }
    lastWrite_ = Clock::now();
}

void CaptureRing::write(const float* stereo, std::int64_t frames) {
    if (frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    put(stereo, frames);
}

void CaptureRing::writeSilence(std::int64_t frames) {
    if (frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    put(nullptr, frames);
}

void CaptureRing::setCapturing(const std::string& device, const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.device == device && state_.source == source && state_.problem.empty()) return;
    state_.device = device;
    state_.source = source;
    state_.problem.clear();
    ++state_.version;
}

void CaptureRing::setProblem(const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.problem == problem) return;
    state_.problem = problem;
    ++state_.version;
}

void CaptureRing::setEnded(const std::string& failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first end wins; a later failure text is ignored.
    if (state_.ended) return;
    state_.ended = true;
    if (!failure.empty()) state_.problem = failure;
    ++state_.version;
}

std::int64_t CaptureRing::nonFinite() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nonFinite_;
}

std::int64_t CaptureRing::takeSince(std::int64_t& cursor, std::vector<float>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reader that fell too far behind loses the oldest frames: cursor 0, 250 written and a
    // capacity of 100 start at 150. Before the ring has filled, the difference is negative and the
    // cursor decides.
    const std::int64_t from = std::max(cursor, written_ - capacity_);
    const std::int64_t count = std::max<std::int64_t>(0, written_ - from);
    for (std::int64_t i = from; i < written_;) {
        const std::int64_t at = i % capacity_;
        const std::int64_t run = std::min(written_ - i, capacity_ - at);
        out.insert(out.end(), ring_.begin() + at * 2, ring_.begin() + (at + run) * 2);
        i += run;
    }
    cursor = written_;
    return count;
}

std::int64_t CaptureRing::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

CaptureRing::Clock::time_point CaptureRing::lastWrite() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastWrite_;
}

CaptureState CaptureRing::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

}  // namespace skelmir::host
