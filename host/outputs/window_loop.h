// A window as the frame loop's sink and control: frames shown as they are
// drawn, the window's events handled between them (Esc or closing quits, F
// toggles full screen, Space pauses where pausing means something, the
// show's keys go to whoever handles them), and a frame every 1/60 s, since
// the plug-in's motion advances per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/engine/frame_loop.h"
#include "host/outputs/frame_pacer.h"
#include "host/outputs/live_testing.h"
#include "host/outputs/sdl_window.h"

namespace skelmir::host {

class WindowSink : public FrameSink {
public:
    WindowSink(SdlWindow& window, std::size_t framePixels) : window_(window), pixels_(framePixels, 0) {}
    // One buffer: each frame fades the one before in place.
    std::uint32_t* nextFrame() override { return pixels_.data(); }
    void submit() override { window_.show(pixels_.data()); }
    void finish() override {}

private:
    SdlWindow& window_;
    std::vector<std::uint32_t> pixels_;
};

class WindowControl : public LoopControl {
public:
    // `exitAfter`: LiveTesting's. With `onPause`, Space pauses and resumes
    // (it is told which); without, Space does nothing.
    WindowControl(SdlWindow& window, double exitAfter, std::function<void(bool paused)> onPause = {});

    Step beforeFrame() override;
    void afterFrame(std::int64_t drawn) override;
    // Called after each frame drawn.
    void everyFrame(std::function<void()> call) { everyFrame_ = std::move(call); }
    // Given the events it does not handle itself: the show's keys, and
    // Space where nothing pauses.
    void onKey(std::function<void(WindowEvent)> call) { onKey_ = std::move(call); }

private:
    SdlWindow& window_;
    Deadline exitAt_;
    std::function<void(bool)> onPause_;
    std::function<void()> everyFrame_;
    std::function<void(WindowEvent)> onKey_;
    FramePacer pacer_;
    bool paused_ = false;
    std::int64_t drawn_ = 0;
};

}  // namespace skelmir::host
