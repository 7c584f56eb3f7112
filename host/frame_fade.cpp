/*
 * Darkens a picture in place with integer arithmetic, taking shortcuts when the factor rounds to
 * zero or to a full 256.
 */
#include "host/frame_fade.h"

#include <cmath>
#include <cstring>

namespace skelmir::host {

void fadeFrame(std::uint32_t* pixels, std::size_t count, double decay) {
    // The default 0.8 gives k = 205, so a channel at 255 drops to 204 and one at 1 goes straight
    // to 0.
    const auto k = static_cast<std::uint32_t>(std::lround(decay * 256.0));
    if (k == 0) {
        std::memset(pixels, 0, count * sizeof *pixels);
        return;
    }
    if (k >= 256) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] &= 0x00FFFFFFu;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        // Red and blue together, green alone; no channel spills into the next.
        const std::uint32_t rb = (((p & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
        const std::uint32_t g = (((p & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
        pixels[i] = rb | g;
    }
}

}  // namespace skelmir::host
