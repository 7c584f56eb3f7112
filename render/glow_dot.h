// The small glowing dots shared by bursts and flares.
#pragma once

#include <cstdint>

namespace skelmir {

// The three colours of a dot: centre pixel, ring at distance 1, ring at 2.
struct DotColors {
    std::uint32_t center;
    std::uint32_t inner;
    std::uint32_t outer;
};

// Dots whose positions are worked out ahead of their pixel writes.
inline constexpr int kDotBatch = 64;

#if defined(__GNUC__)
#define SKELMIR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define SKELMIR_ALWAYS_INLINE inline
#endif

// ORs a square dot of radius r (0..2) centred on `center`, the address of the
// centre pixel; rows are `pitch` pixels apart. The caller keeps the whole
// square inside the buffer. The colours are taken by value: the pixel writes
// could otherwise alias them and force a reload per pixel.
SKELMIR_ALWAYS_INLINE void orDot(std::uint32_t* center, std::int64_t pitch, int r,
                                 DotColors colors) {
    const std::uint32_t c = colors.center;
    const std::uint32_t i = colors.inner;
    const std::uint32_t o = colors.outer;
    if (r <= 0) {
        center[0] |= c;
        return;
    }
    if (r == 1) {
        std::uint32_t* up = center - pitch;
        std::uint32_t* down = center + pitch;
        up[-1] |= i, up[0] |= i, up[1] |= i;
        center[-1] |= i, center[0] |= c, center[1] |= i;
        down[-1] |= i, down[0] |= i, down[1] |= i;
        return;
    }
    std::uint32_t* top = center - 2 * pitch;
    std::uint32_t* up = center - pitch;
    std::uint32_t* down = center + pitch;
    std::uint32_t* bottom = center + 2 * pitch;
    top[-2] |= o, top[-1] |= o, top[0] |= o, top[1] |= o, top[2] |= o;
    up[-2] |= o, up[-1] |= i, up[0] |= i, up[1] |= i, up[2] |= o;
    center[-2] |= o, center[-1] |= i, center[0] |= c, center[1] |= i, center[2] |= o;
    down[-2] |= o, down[-1] |= i, down[0] |= i, down[1] |= i, down[2] |= o;
    bottom[-2] |= o, bottom[-1] |= o, bottom[0] |= o, bottom[1] |= o, bottom[2] |= o;
}

}  // namespace skelmir
