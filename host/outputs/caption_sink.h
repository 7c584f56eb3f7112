// A line of text shown briefly over the picture on its way to a sink: a
// design's name as the show moves to it, or what a key did in a window.
// The caption is drawn on a copy of the frame, so that the frames the
// engine fades from never hold it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/engine/frame_sink.h"
#include "host/outputs/overlay.h"
#include "host/picture/picture_size.h"

namespace skelmir::host {

class CaptionSink : public FrameSink {
public:
    // Frames of `size`, shown `fps` times a second.
    CaptionSink(FrameSink& sink, Size size, int fps);

    // `text` over the next frames for `seconds`, fading in and out over a
    // quarter of a second; replaces the caption shown.
    void show(const std::string& text, double seconds);
    const std::string& shown() const { return text_; }

    std::uint32_t* nextFrame() override;
    void submit() override;
    void finish() override { sink_.finish(); }

private:
    // How strongly the caption shows on the frame about to be handed in.
    int opacity() const;

    FrameSink& sink_;
    Size size_;
    int fps_;
    std::string text_;
    TitleLayer layer_;
    int frame_ = 0, frames_ = 0;  // of the caption
    // While a caption shows the engine draws here, two frames in turn, and
    // the sink gets a copy with the caption on it.
    std::vector<std::uint32_t> own_[2];
    int ownTurn_ = 0;
    std::uint32_t* drawing_ = nullptr;
};

}  // namespace skelmir::host
