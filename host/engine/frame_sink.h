// Where finished frames go: an encoder, PNG or y4m files, a window. Every
// sink takes whole frames in order, width x height pixels 0x..RRGGBB, row 0
// at the top, tightly packed, at the size the plug-in draws; it scales them
// to its output's size itself.
#pragma once

#include <cstdint>

namespace skelmir::host {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The buffer to draw the next frame in. The frame handed in before it
    // stays readable (to fade from) until this one is handed in; it may be
    // the same buffer.
    virtual std::uint32_t* nextFrame() = 0;
    // Hands in the frame drawn in nextFrame()'s buffer.
    virtual void submit() = 0;
    // After the last frame: the output appears under its final name.
    virtual void finish() = 0;
};

}  // namespace skelmir::host
