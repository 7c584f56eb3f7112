#include "gst/frame_output.h"

#include <cstring>

namespace skelmir::gst {

FrameOutput::FrameOutput(host::Size draw, const GstVideoInfo& output) : draw_(draw) {
    if (draw.width == GST_VIDEO_INFO_WIDTH(&output) && draw.height == GST_VIDEO_INFO_HEIGHT(&output)) return;
    gst_video_info_set_format(&drawn_, kPictureFormat, static_cast<guint>(draw.width), static_cast<guint>(draw.height));
    // The converter changes the size alone.
    GST_VIDEO_INFO_FPS_N(&drawn_) = GST_VIDEO_INFO_FPS_N(&output);
    GST_VIDEO_INFO_FPS_D(&drawn_) = GST_VIDEO_INFO_FPS_D(&output);
    GstStructure* config =
        gst_structure_new("config", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                          GST_VIDEO_RESAMPLER_METHOD_LANCZOS, nullptr);
    converter_ = gst_video_converter_new(&drawn_, const_cast<GstVideoInfo*>(&output), config);
}

FrameOutput::~FrameOutput() {
    if (converter_ != nullptr) gst_video_converter_free(converter_);
}

void FrameOutput::write(const std::uint32_t* picture, GstVideoFrame* frame) {
    if (converter_ != nullptr) return scale(picture, frame);
    auto* to = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
    const std::size_t row = static_cast<std::size_t>(draw_.width) * sizeof *picture;
    if (static_cast<std::size_t>(stride) == row) {
        std::memcpy(to, picture, row * static_cast<std::size_t>(draw_.height));
        return;
    }
    for (int y = 0; y < draw_.height; ++y) {
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * stride, picture + static_cast<std::size_t>(y) * draw_.width,
                    row);
    }
}

void FrameOutput::scale(const std::uint32_t* picture, GstVideoFrame* frame) {
    const gsize bytes = GST_VIDEO_INFO_SIZE(&drawn_);
    GstBuffer* wrapped = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<std::uint32_t*>(picture),
                                                     bytes, 0, bytes, nullptr, nullptr);
    GstVideoFrame from{};
    if (gst_video_frame_map(&from, &drawn_, wrapped, GST_MAP_READ)) {
        gst_video_converter_frame(converter_, &from, frame);
        gst_video_frame_unmap(&from);
    }
    gst_buffer_unref(wrapped);
}

}  // namespace skelmir::gst
