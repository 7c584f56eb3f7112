/*
 * Passes frames on to another sink; while a caption runs, the engine draws in buffers kept here
 * and the sink gets a copy with the text on it. nextFrame() chooses the route and submit() follows
 * it, so they go in pairs.
 */
#include "host/outputs/caption_sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skelmir::host {

CaptionSink::CaptionSink(FrameSink& sink, Size size, int fps) : sink_(sink), size_(size), fps_(fps) {}

void CaptionSink::show(const std::string& text, double seconds) {
    text_ = text;
    layer_ = makeCaptionLayer(text, size_.width, size_.height);
    frame_ = 0;
    frames_ = std::max(1, static_cast<int>(std::lround(seconds * fps_)));
    // Allocated at the first caption and kept for later ones.
    if (own_[0].empty()) {
        for (auto& own : own_) own.assign(static_cast<std::size_t>(size_.width) * size_.height, 0);
    }
}

int CaptionSink::opacity() const {
    const int ramp = std::max(1, fps_ / 4);
    const int in = std::min(frame_ + 1, ramp), out = std::min(frames_ - frame_, ramp);
    // At 60 fps the ramp is 15 frames: the first and last get 17, and the 15th reaches 255.
    return 255 * std::min(in, out) / ramp;
}

std::uint32_t* CaptionSink::nextFrame() {
    if (frame_ >= frames_) {
        drawing_ = nullptr;
        return sink_.nextFrame();
    }
    // The frame before stays readable in its own buffer, or in the sink's
    // if it went there straight.
    drawing_ = own_[ownTurn_].data();
    ownTurn_ ^= 1;
    return drawing_;
}

void CaptionSink::submit() {
    if (drawing_ == nullptr) {
        sink_.submit();
        return;
    }
    std::uint32_t* out = sink_.nextFrame();
    std::memcpy(out, drawing_, static_cast<std::size_t>(size_.width) * size_.height * sizeof *out);
    drawLayer(layer_, out, size_.width, opacity());
    sink_.submit();
    if (++frame_ >= frames_) text_.clear();
}

}  // namespace skelmir::host
