// The small glowing dots shared by bursts and flares.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/cpu_features.h"

namespace skelmir {

// The three colours of a dot: centre pixel, ring at distance 1, ring at 2.
struct DotColors {
    std::uint32_t center;
    std::uint32_t inner;
    std::uint32_t outer;
};

// Dots whose positions are worked out ahead of their pixel writes; a large
// batch keeps the parts that forEachDot takes in turn far apart.
inline constexpr int kDotBatch = 1024;

// Dots are ORed from this many parts of a batch in turn.
inline constexpr int kDotStreams = 4;

// ORs a square dot of radius r (0..2) centred on `center`, the address of the
// centre pixel; rows are `pitch` pixels apart. The caller keeps the whole
// square inside the buffer. The colours are taken by value: the pixel writes
// could otherwise alias them and force a reload per pixel.
SKELMIR_ALWAYS_INLINE void orDot(std::uint32_t* center, std::int64_t pitch, int r, DotColors colors) {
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

// Calls dot(offsets[j]) for every j < count, taking the j of kDotStreams
// equal parts of the range in turn. Consecutive points of a cloud lie close
// together and their dots overlap, so in cloud order each OR waits for the
// store of the dot before; dots from parts far apart are independent, and
// the processor overlaps their writes. ORs commute: the pixels are the same.
template <class Offset, class Dot>
SKELMIR_ALWAYS_INLINE void forEachDot(const Offset* offsets, int count, Dot dot) {
    const int part = count / kDotStreams;
    for (int j = 0; j < part; ++j) {
        for (int s = 0; s < kDotStreams; ++s) dot(offsets[j + s * part]);
    }
    for (int j = kDotStreams * part; j < count; ++j) dot(offsets[j]);
}

#if defined(__SSE2__)
namespace dot_rows {
// A row of five pixels from p[-2] to p[2]: four as one vector, the fifth
// alone (a wider access would touch pixels beyond the dot).
SKELMIR_ALWAYS_INLINE void orRow5(std::uint32_t* p, __m128i left, std::uint32_t last) {
    __m128i* a = reinterpret_cast<__m128i*>(p - 2);
    _mm_storeu_si128(a, _mm_or_si128(_mm_loadu_si128(a), left));
    p[2] |= last;
}

// A row of three pixels from p[-1] to p[1]: two as one 8-byte access, the
// third alone.
SKELMIR_ALWAYS_INLINE void orRow3(std::uint32_t* p, __m128i left, std::uint32_t last) {
    __m128i* a = reinterpret_cast<__m128i*>(p - 1);
    _mm_storel_epi64(a, _mm_or_si128(_mm_loadl_epi64(a), left));
    p[1] |= last;
}
}  // namespace dot_rows
#endif

// ORs the dots of radius r centred on pixels + offsets[j], j < count.
template <int r, class Offset>
SKELMIR_ALWAYS_INLINE void orDots(std::uint32_t* pixels, const Offset* offsets, int count, std::int64_t pitch,
                                  DotColors colors) {
#if defined(__SSE2__)
    // Rows as the fewest accesses that touch no pixel outside the dot.
    if constexpr (r == 1) {
        const int c = static_cast<int>(colors.center);
        const int i = static_cast<int>(colors.inner);
        const __m128i ring = _mm_setr_epi32(i, i, 0, 0);
        const __m128i mid = _mm_setr_epi32(i, c, 0, 0);
        const std::uint32_t inner = colors.inner;
        forEachDot(offsets, count, [&](Offset offset) {
            std::uint32_t* p = pixels + offset;
            dot_rows::orRow3(p - pitch, ring, inner);
            dot_rows::orRow3(p, mid, inner);
            dot_rows::orRow3(p + pitch, ring, inner);
        });
        return;
    }
    if constexpr (r == 2) {
        const int c = static_cast<int>(colors.center);
        const int i = static_cast<int>(colors.inner);
        const int o = static_cast<int>(colors.outer);
        // Lanes in address order: _mm_setr_epi32.
        const __m128i edge = _mm_set1_epi32(o);
        const __m128i ring = _mm_setr_epi32(o, i, i, i);
        const __m128i mid = _mm_setr_epi32(o, i, c, i);
        const std::uint32_t outer = colors.outer;
        forEachDot(offsets, count, [&](Offset offset) {
            std::uint32_t* p = pixels + offset;
            dot_rows::orRow5(p - 2 * pitch, edge, outer);
            dot_rows::orRow5(p - pitch, ring, outer);
            dot_rows::orRow5(p, mid, outer);
            dot_rows::orRow5(p + pitch, ring, outer);
            dot_rows::orRow5(p + 2 * pitch, edge, outer);
        });
        return;
    }
#endif
    forEachDot(offsets, count, [&](Offset offset) { orDot(pixels + offset, pitch, r, colors); });
}

}  // namespace skelmir
