// Every frame as the plug-in drew it, before any scaling or conversion, for
// tests that hold another host's pictures to render's (the GStreamer
// element): width x height pixels a frame, each four bytes 0x..RRGGBB in
// little-endian order (blue first), the top byte cleared, frames back to
// back. Render's hidden --rgb-frames FILE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/base/output_file.h"
#include "host/engine/frame_sink.h"

namespace skelmir::host {

// Hands every frame on to `sink` and writes a copy to `path`, which appears
// when the sink finishes.
class RgbFramesSink : public FrameSink {
public:
    RgbFramesSink(FrameSink& sink, const std::string& path, std::size_t framePixels);
    std::uint32_t* nextFrame() override;
    void submit() override;
    void finish() override;

private:
    FrameSink& sink_;
    OutputFile file_;
    std::size_t framePixels_;
    std::uint32_t* frame_ = nullptr;
};

}  // namespace skelmir::host
