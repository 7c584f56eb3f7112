// What tests and scripts need of a live window: close it after a while, and
// keep what it showed. The options that set these are left out of --help.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace skelmir::host {

// Close after `exitAfter` seconds (negative: never), and write the window's
// picture to `screenshot` (a PNG): play writes its last frame on closing,
// shape --watch every picture it shows.
struct LiveTesting {
    double exitAfter = -1.0;
    std::string screenshot;
};

// A usage error unless the screenshot, if any, is a .png in a writable folder.
void checkScreenshot(const LiveTesting& testing);

// A moment `seconds` from now on SDL's clock; negative: never.
class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(seconds < 0 ? 0 : SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000.0)) {}
    bool passed() const { return end_ != 0 && SDL_GetTicks64() >= end_; }

private:
    Uint64 end_;
};

}  // namespace skelmir::host
