// What a capture thread hands to the window: the newest samples, kept in a
// ring of fixed size so memory stays flat however long it runs, and what the
// window should say about the device (which one, gone, ended). Written by
// one capture thread, read by the window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace skelmir::host {

// What the window shows of the capture.
struct CaptureState {
    std::string device;         // what is being captured, as the user knows it
    std::string source;         // its name on the sound server, if it has one
    std::string problem;        // empty while capturing; else why nothing comes
    bool ended = false;         // the input is over for good (standard input closed); with a
                                // problem, it failed
    std::uint64_t version = 0;  // changes whenever any of the above does
};

class CaptureRing {
public:
    using Clock = std::chrono::steady_clock;

    // Keeps the newest `capacityFrames` interleaved stereo frames.
    explicit CaptureRing(std::int64_t capacityFrames);

    // The capture side. Samples that are not finite numbers (a float
    // stream may send NaN) are kept as silence.
    void write(const float* stereo, std::int64_t frames);
    void writeSilence(std::int64_t frames);
    void setCapturing(const std::string& device, const std::string& source = "");
    void setProblem(const std::string& problem);
    // The input is over for good; `failure` says why when it failed (a read
    // error), in the same step, so that it is never shown as a passing
    // problem first.
    void setEnded(const std::string& failure = "");

    // The window's side: appends to `out` the frames written since `cursor`
    // (at most the newest capacity of them), moves `cursor` past them and
    // returns how many were appended.
    std::int64_t takeSince(std::int64_t& cursor, std::vector<float>& out);
    // Frames written in all.
    std::int64_t written() const;
    // Samples written as silence because they were not finite numbers.
    std::int64_t nonFinite() const;
    // When the last frames came; a default time point if none came yet.
    Clock::time_point lastWrite() const;
    CaptureState state() const;

private:
    void put(const float* stereo, std::int64_t frames);

    mutable std::mutex mutex_;
    std::vector<float> ring_;
    std::int64_t capacity_;
    std::int64_t written_ = 0;
    std::int64_t nonFinite_ = 0;
    Clock::time_point lastWrite_{};
    CaptureState state_;
};

}  // namespace skelmir::host
