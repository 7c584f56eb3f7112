/*
 * Ties the frame loop to the window: beforeFrame works through the waiting events and answers
 * stop, hold or draw, and afterFrame reports a newly drawn frame and then waits on the pacer.
 */
#include "host/outputs/window_loop.h"

namespace skelmir::host {

WindowControl::WindowControl(SdlWindow& window, double exitAfter, std::function<void(bool paused)> onPause)
    : window_(window), exitAt_(exitAfter), onPause_(std::move(onPause)) {}

LoopControl::Step WindowControl::beforeFrame() {
    for (WindowEvent event; (event = window_.nextEvent(0)) != WindowEvent::None;) {
        switch (event) {
            case WindowEvent::Quit:
                return Step::Stop;
            case WindowEvent::Pause:
                if (onPause_) {
                    paused_ = !paused_;
                    onPause_(paused_);
                } else if (onKey_) {
                    onKey_(event);
                }
                break;
            case WindowEvent::Fullscreen:
                window_.toggleFullscreen();
                break;
            case WindowEvent::Redraw:
                window_.present();
                break;
            case WindowEvent::None:
            case WindowEvent::Other:
                break;
            default:
                if (onKey_) onKey_(event);
                break;
        }
    }
    // Looked at before the pause, so the deadline ends a paused loop too.
    if (exitAt_.passed()) return Step::Stop;
    return paused_ ? Step::Hold : Step::Draw;
}

void WindowControl::afterFrame(std::int64_t drawn) {
    // An unchanged count means nothing new was drawn, so the callback is skipped while the pacer
    // still waits.
    if (drawn != drawn_ && everyFrame_) everyFrame_();
    drawn_ = drawn;
    pacer_.wait();
}

}  // namespace skelmir::host
