/*
 * Makes straight-alpha pixels from opaque ones, taking a pixel's brightest channel as its alpha.
 * The whole frame is converted first, then the rows under the title are computed again from the
 * input, so with a title the input and output must be separate buffers.
 */
#include "host/outputs/alpha.h"

#include <algorithm>

namespace skelmir::host {

namespace {

// Straight colour from premultiplied colour `c` and alpha `a`, rounded.
inline std::uint32_t unpremultiplied(std::uint32_t c, std::uint32_t a) {
    // Adding a / 2 rounds to nearest: c = 50 and a = 200 give 12850 / 200 = 64, where plain
    // division gives 63. `a` must not be zero; straight() sees to that.
    return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
}

inline std::uint32_t straight(std::uint32_t premultiplied, std::uint32_t a) {
    if (a == 0) return 0;
    const std::uint32_t r = (premultiplied >> 16) & 0xFF, g = (premultiplied >> 8) & 0xFF, b = premultiplied & 0xFF;
    return a << 24 | unpremultiplied(r, a) << 16 | unpremultiplied(g, a) << 8 | unpremultiplied(b, a);
}

}  // namespace

std::uint32_t withAlpha(std::uint32_t pixel) {
    // The picture's own colour is its premultiplied colour over black.
    const std::uint32_t a = std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF});
    return straight(pixel, a);
}

void toStraightAlpha(const std::uint32_t* in, std::uint32_t* out, int width, int height, const TitleLayer* title) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) out[i] = withAlpha(in[i]);
    if (title == nullptr) return;
    for (int y = title->top; y < title->bottom; ++y) {
        // The layer stores only its own rows, each as wide as the frame, so its first row belongs
        // at title->top.
        const std::uint32_t* l = title->pixels.data() + static_cast<std::size_t>(y - title->top) * width;
        const std::uint32_t* p = in + static_cast<std::size_t>(y) * width;
        std::uint32_t* o = out + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t ta = l[x] >> 24;
            if (ta == 0) continue;
            // Premultiplied "over": the layer, then the picture under it.
            const std::uint32_t pa = std::max({(p[x] >> 16) & 0xFF, (p[x] >> 8) & 0xFF, p[x] & 0xFF});
            std::uint32_t colour = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // With ta = 128, a layer channel of 100 over a picture channel of 200 gives 100 +
                // 200 * 127 / 255 = 199.
                const std::uint32_t c = ((l[x] >> shift) & 0xFF) + ((p[x] >> shift) & 0xFF) * (255 - ta) / 255;
                colour |= std::min<std::uint32_t>(c, 255) << shift;
            }
            o[x] = straight(colour, std::min<std::uint32_t>(255, ta + pa * (255 - ta) / 255));
        }
    }
}

}  // namespace skelmir::host
