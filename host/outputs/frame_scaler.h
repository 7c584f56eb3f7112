// Pictures scaled and converted by libswscale: the host's 0x..RRGGBB frames
// to another size (a sharp filter) or to the pixel formats encoders take.
// Each frame is one contiguous buffer in FFmpeg's plane order with no
// padding between rows (av_image_fill_arrays with alignment 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SwsContext;

namespace skelmir::host {

// The pixel format of the host's frames as FFmpeg names it (bgr0 on a
// little-endian machine: bytes blue, green, red, unused).
int hostPixelFormat();

// An FFmpeg pixel format by name; throws HostError when unknown.
int pixelFormatNamed(const std::string& name);

// Bytes of one width x height frame of `format`, planes back to back.
std::size_t frameBytes(int format, int width, int height);

// One libswscale context: not to be shared between threads.
class FrameScaler {
public:
    // From `from` pixels of fromWidth x fromHeight to `to` pixels of
    // toWidth x toHeight. RGB to YUV is BT.709 in limited range, as
    // convertToYuv420; YUV to YUV keeps the range. Scaling is Lanczos.
    FrameScaler(int fromFormat, int fromWidth, int fromHeight, int toFormat, int toWidth, int toHeight);
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    void scale(const std::uint8_t* from, std::uint8_t* to) const;

private:
    SwsContext* context_ = nullptr;
    int fromFormat_, fromWidth_, fromHeight_, toFormat_, toWidth_, toHeight_;
};

}  // namespace skelmir::host
