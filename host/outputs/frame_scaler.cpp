/*
 * Wraps libswscale for frames that each lie in one unpadded buffer. Pixel formats are passed as
 * plain ints holding AVPixelFormat values, so callers need no FFmpeg header. The FrameScaler
 * constructor fixes the formats, the sizes and the colour conversion; scale then works out the
 * plane addresses and runs it. An unknown format, an impossible size or an unsupported pair of
 * formats is thrown as HostError.
 */
#include "host/outputs/frame_scaler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "host/base/host_error.h"

namespace skelmir::host {

int hostPixelFormat() { return AV_PIX_FMT_BGR0; }

int pixelFormatNamed(const std::string& name) {
    const AVPixelFormat format = av_get_pix_fmt(name.c_str());
    if (format == AV_PIX_FMT_NONE) throw HostError("unknown pixel format " + name);
    return format;
}

// At 1920x1080, yuv420p gives 3110400 bytes and bgr0 8294400. FFmpeg answers a size it cannot lay
// out with a negative number.
std::size_t frameBytes(int format, int width, int height) {
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1);
    if (bytes < 0) throw HostError("no frame of " + std::to_string(width) + "x" + std::to_string(height));
    return static_cast<std::size_t>(bytes);
}

FrameScaler::FrameScaler(int fromFormat, int fromWidth, int fromHeight, int toFormat, int toWidth, int toHeight)
    : fromFormat_(fromFormat),
      fromWidth_(fromWidth),
      fromHeight_(fromHeight),
      toFormat_(toFormat),
      toWidth_(toWidth),
      toHeight_(toHeight) {
    // The descriptors are read at once, so both formats must be ones FFmpeg knows, as those from
    // pixelFormatNamed are.
    const bool fromRgb =
        (av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fromFormat))->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const bool toRgb = (av_pix_fmt_desc_get(static_cast<AVPixelFormat>(toFormat))->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // RGB read at full chroma resolution, and written so where it is the
    // output; otherwise libswscale's fast rounding (its exact rounding costs
    // a fifth more on every frame).
    const int flags = SWS_LANCZOS | SWS_FULL_CHR_H_INP | (toRgb ? SWS_FULL_CHR_H_INT : 0);
    context_ = sws_getContext(fromWidth, fromHeight, static_cast<AVPixelFormat>(fromFormat), toWidth, toHeight,
                              static_cast<AVPixelFormat>(toFormat), flags, nullptr, nullptr, nullptr);
    if (context_ == nullptr) {
        throw HostError(std::string("cannot scale ") + av_get_pix_fmt_name(static_cast<AVPixelFormat>(fromFormat)) +
                        " " + std::to_string(fromWidth) + "x" + std::to_string(fromHeight) + " to " +
                        av_get_pix_fmt_name(static_cast<AVPixelFormat>(toFormat)) + " " + std::to_string(toWidth) +
                        "x" + std::to_string(toHeight));
    }
    // libswscale's default is BT.601, which would shift the colours against convertToYuv420. The
    // last three arguments below leave brightness, contrast and saturation unchanged, 1 << 16
    // being 1.0 in fixed point.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // RGB is full range; YUV limited.
    sws_setColorspaceDetails(context_, bt709, fromRgb ? 1 : 0, bt709, toRgb ? 1 : 0, 0, 1 << 16, 1 << 16);
}

FrameScaler::~FrameScaler() { sws_freeContext(context_); }

void FrameScaler::scale(const std::uint8_t* from, std::uint8_t* to) const {
    std::uint8_t* src[4];
    int srcStride[4];
    std::uint8_t* dst[4];
    int dstStride[4];
    // Only addresses and strides are filled in, no pixels copied: yuv420p 1920 wide has strides of
    // 1920, 960 and 960.
    av_image_fill_arrays(src, srcStride, from, static_cast<AVPixelFormat>(fromFormat_), fromWidth_, fromHeight_, 1);
    av_image_fill_arrays(dst, dstStride, to, static_cast<AVPixelFormat>(toFormat_), toWidth_, toHeight_, 1);
    sws_scale(context_, src, srcStride, 0, fromHeight_, dst, dstStride);
}

}  // namespace skelmir::host
