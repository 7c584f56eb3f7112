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

// ORs a square dot of radius r (0..2) centred on `center`, the address of the
// centre pixel; rows are `pitch` pixels apart. The caller keeps the whole
// square inside the buffer.
inline void orDot(std::uint32_t* center, std::int64_t pitch, int r, const DotColors& c) {
    if (r <= 0) {
        *center |= c.center;
        return;
    }
    if (r == 1) {
        std::uint32_t* up = center - pitch;
        std::uint32_t* down = center + pitch;
        up[-1] |= c.inner, up[0] |= c.inner, up[1] |= c.inner;
        center[-1] |= c.inner, center[0] |= c.center, center[1] |= c.inner;
        down[-1] |= c.inner, down[0] |= c.inner, down[1] |= c.inner;
        return;
    }
    std::uint32_t* rows[5] = {center - 2 * pitch, center - pitch, center, center + pitch,
                              center + 2 * pitch};
    for (int k = 0; k < 5; k += 4) {
        std::uint32_t* row = rows[k];
        row[-2] |= c.outer, row[-1] |= c.outer, row[0] |= c.outer, row[1] |= c.outer,
            row[2] |= c.outer;
    }
    for (int k = 1; k < 4; ++k) {
        std::uint32_t* row = rows[k];
        row[-2] |= c.outer, row[-1] |= c.inner, row[1] |= c.inner, row[2] |= c.outer;
        row[0] |= (k == 2) ? c.center : c.inner;
    }
}

}  // namespace skelmir
