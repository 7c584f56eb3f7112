#include "host/picture/yuv_convert.h"

#include "platform/cpu_target.h"

// The row loops are built twice on x86-64, plain and for AVX2 (its 32-bit
// multiplies make them twice as fast), and the better one is picked when the
// program starts; the results are the same bit for bit.

namespace skelmir::host {

namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) scaled to limited range, times 65536.
// Luma: 219/255 of Kr, Kg, Kb.
constexpr std::int32_t kYr = 11966, kYg = 40254, kYb = 4064;
// Chroma: 224/255 of (B - Y) / 1.8556 and (R - Y) / 1.5748. Each row sums to
// zero so that every grey has U = V = 128 exactly.
constexpr std::int32_t kUr = -6596, kUg = -22189, kUb = 28785;
constexpr std::int32_t kVr = 28785, kVg = -26145, kVb = -2640;
static_assert(kUr + kUg + kUb == 0 && kVr + kVg + kVb == 0);

constexpr std::int32_t kLumaBias = (16 << 16) + (1 << 15);
// Chroma comes from sums of four pixels: two more bits of scale.
constexpr std::int32_t kChromaBias = (128 << 18) + (1 << 17);

inline std::int32_t red(std::uint32_t p) { return static_cast<std::int32_t>((p >> 16) & 0xFF); }
inline std::int32_t green(std::uint32_t p) { return static_cast<std::int32_t>((p >> 8) & 0xFF); }
inline std::int32_t blue(std::uint32_t p) { return static_cast<std::int32_t>(p & 0xFF); }

inline std::uint8_t luma(std::uint32_t p) {
    return static_cast<std::uint8_t>((kYr * red(p) + kYg * green(p) + kYb * blue(p) + kLumaBias) >> 16);
}

SKELMIR_CLONES_AVX2 void lumaRow(const std::uint32_t* __restrict in, std::uint8_t* __restrict out, int width) {
    for (int x = 0; x < width; ++x) out[x] = luma(in[x]);
}

SKELMIR_CLONES_AVX2 void chromaRow(const std::uint32_t* __restrict top, const std::uint32_t* __restrict bottom,
                                   std::uint8_t* __restrict u, std::uint8_t* __restrict v, int half) {
    for (int x = 0; x < half; ++x) {
        const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        const std::int32_t r = red(a) + red(b) + red(c) + red(d);
        const std::int32_t g = green(a) + green(b) + green(c) + green(d);
        const std::int32_t bl = blue(a) + blue(b) + blue(c) + blue(d);
        u[x] = static_cast<std::uint8_t>((kUr * r + kUg * g + kUb * bl + kChromaBias) >> 18);
        v[x] = static_cast<std::uint8_t>((kVr * r + kVg * g + kVb * bl + kChromaBias) >> 18);
    }
}

}  // namespace

std::size_t yuv420FrameBytes(int width, int height) {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    return luma + luma / 2;
}

void convertToYuv420(const std::uint32_t* pixels, int width, int height, int rowBegin, int rowEnd, std::uint8_t* yuv) {
    const std::size_t w = static_cast<std::size_t>(width);
    const int half = width / 2;
    std::uint8_t* yPlane = yuv;
    std::uint8_t* uPlane = yuv + w * height;
    std::uint8_t* vPlane = uPlane + static_cast<std::size_t>(half) * (height / 2);
    for (int row = rowBegin; row + 1 < rowEnd; row += 2) {
        const std::uint32_t* top = pixels + w * row;
        const std::uint32_t* bottom = top + w;
        lumaRow(top, yPlane + w * row, width);
        lumaRow(bottom, yPlane + w * (row + 1), width);
        const std::size_t c = static_cast<std::size_t>(half) * (row / 2);
        chromaRow(top, bottom, uPlane + c, vPlane + c, half);
    }
}

}  // namespace skelmir::host
