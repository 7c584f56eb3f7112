// The page's video frames: each picture the engine drew, at the size it was
// drawn, made into the yuv420p frame of the video's size that `skelmir
// render` writes for .webm, .mp4 and .y4m (host/outputs/frame_conversion.cpp
// without alpha): where nothing is laid on and the drawing's sides are even,
// converted at the size drawn and its planes scaled up; otherwise scaled up
// in the host's pixels, added onto the background, the title drawn over,
// then converted. The same host/picture passes as the native program's, so
// the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/picture/layers.h"
#include "host/picture/picture_size.h"
#include "host/picture/upscaler.h"

namespace skelmir::web {

class VideoFrames {
public:
    // `background`: empty, or the video's size in 0x00RRGGBB pixels.
    VideoFrames(host::Size draw, host::Size video, std::vector<std::uint32_t> background, host::TitleLayer title);

    // Bytes of one frame: the Y plane, then U, then V.
    std::size_t frameBytes() const;
    // Whether frames go through the host's pixels at the video's size.
    bool composed() const { return composed_; }

    void convert(const std::uint32_t* drawn, std::uint8_t* yuv);

private:
    host::Size draw_, video_;
    std::vector<std::uint32_t> background_;
    host::TitleLayer title_;
    bool composed_ = false;
    std::unique_ptr<host::PlaneScaler> luma_, chroma_, pixels_;
    std::vector<std::uint8_t> small_;    // yuv420p at the size drawn
    std::vector<std::uint32_t> frame_;   // host pixels at the video's size
};

}  // namespace skelmir::web
