// What tests and scripts need of a live window: close it after a while, and
// keep what it showed. The options that set these are left out of --help.
#pragma once

#include <chrono>
#include <string>

namespace skelmir::host {

// Close after `exitAfter` seconds (negative: never), and write the window's
// picture to `screenshot` (a PNG): play and live write their last frame on
// closing, shape --watch every picture it shows.
struct LiveTesting {
    double exitAfter = -1.0;
    std::string screenshot;
};

// A usage error unless the screenshot, if any, is a .png in a writable folder.
void checkScreenshot(const LiveTesting& testing);

// A moment `seconds` from now; negative: never.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(double seconds)
        : never_(seconds < 0),
          end_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(never_ ? 0.0 : seconds))) {}
    bool passed() const { return !never_ && Clock::now() >= end_; }

private:
    bool never_;
    Clock::time_point end_;
};

}  // namespace skelmir::host
