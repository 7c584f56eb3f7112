// The drawn picture into a frame of the element's output: copied row by row
// when the plug-in draws at the output's size, scaled up otherwise by the
// picture stage's upscaler, as render scales its PNG frames.
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <memory>

#include "host/picture/picture_size.h"
#include "host/picture/upscaler.h"

namespace skelmir::gst {

// The plug-in's pixels, 0x..RRGGBB in the machine's byte order, as
// GStreamer names them.
constexpr GstVideoFormat kPictureFormat =
    G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;
constexpr const char* kPictureFormatName = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB";

class FrameOutput {
public:
    FrameOutput(host::Size draw, const GstVideoInfo& output);

    bool scales() const { return scaler_ != nullptr; }
    // `picture`: draw.width x draw.height pixels, rows tightly packed.
    void write(const std::uint32_t* picture, GstVideoFrame* frame);

private:
    host::Size draw_;
    std::unique_ptr<host::PlaneScaler> scaler_;
};

}  // namespace skelmir::gst
