// The pace of a live window: a frame every 1/60 s, as in a 60 fps render,
// since the plug-in's motion advances per frame. A late frame is not made
// up for with a burst of quick ones.
#pragma once

#include <SDL2/SDL.h>

namespace skelmir::host {

class FramePacer {
public:
    static constexpr int kFramesPerSecond = 60;

    FramePacer() : tick_(SDL_GetPerformanceFrequency() / kFramesPerSecond), next_(SDL_GetPerformanceCounter()) {}

    // Sleeps until the next frame is due.
    void wait() {
        next_ += tick_;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < next_) {
            SDL_Delay(static_cast<Uint32>((next_ - now) * 1000 / SDL_GetPerformanceFrequency()));
        } else {
            next_ = now;  // late: no catching up with a burst of frames
        }
    }

private:
    Uint64 tick_;
    Uint64 next_;
};

}  // namespace skelmir::host
