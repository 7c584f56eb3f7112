// The drawn picture into a frame of the element's output: copied row by row
// when the plug-in draws at the output's size, scaled up otherwise.
//
// Scaling is GStreamer's own video converter (Lanczos) until the picture
// stage has a scaler of its own; then scale() calls that one, so that the
// element and render scale alike. Only this file changes with it.
#pragma once

#include <gst/video/video.h>

#include <cstdint>

#include "host/picture/picture_size.h"

namespace skelmir::gst {

// The plug-in's pixels, 0x..RRGGBB in the machine's byte order, as
// GStreamer names them.
constexpr GstVideoFormat kPictureFormat =
    G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;
constexpr const char* kPictureFormatName = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB";

class FrameOutput {
public:
    FrameOutput(host::Size draw, const GstVideoInfo& output);
    ~FrameOutput();
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;

    bool scales() const { return converter_ != nullptr; }
    // `picture`: draw.width x draw.height pixels, rows tightly packed.
    void write(const std::uint32_t* picture, GstVideoFrame* frame);

private:
    void scale(const std::uint32_t* picture, GstVideoFrame* frame);

    host::Size draw_;
    GstVideoInfo drawn_{};
    GstVideoConverter* converter_ = nullptr;
};

}  // namespace skelmir::gst
