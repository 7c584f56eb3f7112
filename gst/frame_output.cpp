/*
 * Moves a drawn picture into an output video frame; the constructor decides once between scaling
 * and copying, and write follows that choice for each frame.
 */
#include "gst/frame_output.h"

#include <cstring>

namespace skelmir::gst {

FrameOutput::FrameOutput(host::Size draw, const GstVideoInfo& output) : draw_(draw) {
    const int width = GST_VIDEO_INFO_WIDTH(&output), height = GST_VIDEO_INFO_HEIGHT(&output);
    // Equal sizes leave scaler_ null, which write takes as the sign to copy.
    if (draw.width == width && draw.height == height) return;
    scaler_ = std::make_unique<host::PlaneScaler>(draw.width, draw.height, width, height, 4);
}

void FrameOutput::write(const std::uint32_t* picture, GstVideoFrame* frame) {
    auto* to = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
    if (scaler_) {
        scaler_->scale(reinterpret_cast<const std::uint8_t*>(picture), draw_.width * 4, to, stride);
        return;
    }
    const std::size_t row = static_cast<std::size_t>(draw_.width) * sizeof *picture;
    if (static_cast<std::size_t>(stride) == row) {
        std::memcpy(to, picture, row * static_cast<std::size_t>(draw_.height));
        return;
    }
    // stride counts bytes but picture advances in pixels: at width 100 and stride 416, row 2 goes
    // from pixel 200 to byte 832.
    for (int y = 0; y < draw_.height; ++y) {
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * stride, picture + static_cast<std::size_t>(y) * draw_.width,
                    row);
    }
}

}  // namespace skelmir::gst
