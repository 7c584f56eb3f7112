// The small glowing dots shared by bursts and flares.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skelmir {

// The three colours of a dot: centre pixel, ring at distance 1, ring at 2.
struct DotColors {
    std::uint32_t center;
    std::uint32_t inner;
    std::uint32_t outer;
};

// Dots whose positions are worked out ahead of their pixel writes.
inline constexpr int kDotBatch = 128;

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

#if defined(__SSE2__)
namespace dot_rows {
// A row of five pixels from p[-2] to p[2] as two overlapping runs of four,
// both read before either is written. The three shared pixels get the same
// colour from both runs, so the second write repeats the first there.
SKELMIR_ALWAYS_INLINE void orRow5(std::uint32_t* p, __m128i left, __m128i right) {
    __m128i* a = reinterpret_cast<__m128i*>(p - 2);
    __m128i* b = reinterpret_cast<__m128i*>(p - 1);
    const __m128i va = _mm_or_si128(_mm_loadu_si128(a), left);
    const __m128i vb = _mm_or_si128(_mm_loadu_si128(b), right);
    _mm_storeu_si128(a, va);
    _mm_storeu_si128(b, vb);
}
// A row of three pixels from p[-1] to p[1] as two overlapping pairs.
SKELMIR_ALWAYS_INLINE void orRow3(std::uint32_t* p, __m128i left, __m128i right) {
    __m128i* a = reinterpret_cast<__m128i*>(p - 1);
    __m128i* b = reinterpret_cast<__m128i*>(p);
    const __m128i va = _mm_or_si128(_mm_loadl_epi64(a), left);
    const __m128i vb = _mm_or_si128(_mm_loadl_epi64(b), right);
    _mm_storel_epi64(a, va);
    _mm_storel_epi64(b, vb);
}
}  // namespace dot_rows
#endif

// ORs the dots of radius r centred on pixels + offsets[j], j < count.
template <int r, class Offset>
SKELMIR_ALWAYS_INLINE void orDots(std::uint32_t* pixels, const Offset* offsets, int count,
                                  std::int64_t pitch, DotColors colors) {
#if defined(__SSE2__)
    const int c = static_cast<int>(colors.center);
    const int i = static_cast<int>(colors.inner);
    const int o = static_cast<int>(colors.outer);
    if constexpr (r == 2) {
        // Lanes in address order: _mm_setr_epi32.
        const __m128i edge = _mm_set1_epi32(o);
        const __m128i ringLeft = _mm_setr_epi32(o, i, i, i);
        const __m128i ringRight = _mm_setr_epi32(i, i, i, o);
        const __m128i midLeft = _mm_setr_epi32(o, i, c, i);
        const __m128i midRight = _mm_setr_epi32(i, c, i, o);
        for (int j = 0; j < count; ++j) {
            std::uint32_t* p = pixels + offsets[j];
            dot_rows::orRow5(p - 2 * pitch, edge, edge);
            dot_rows::orRow5(p - pitch, ringLeft, ringRight);
            dot_rows::orRow5(p, midLeft, midRight);
            dot_rows::orRow5(p + pitch, ringLeft, ringRight);
            dot_rows::orRow5(p + 2 * pitch, edge, edge);
        }
        return;
    } else if constexpr (r == 1) {
        const __m128i ring = _mm_set1_epi32(i);
        const __m128i midLeft = _mm_setr_epi32(i, c, 0, 0);
        const __m128i midRight = _mm_setr_epi32(c, i, 0, 0);
        for (int j = 0; j < count; ++j) {
            std::uint32_t* p = pixels + offsets[j];
            dot_rows::orRow3(p - pitch, ring, ring);
            dot_rows::orRow3(p, midLeft, midRight);
            dot_rows::orRow3(p + pitch, ring, ring);
        }
        return;
    }
#endif
    for (int j = 0; j < count; ++j) orDot(pixels + offsets[j], pitch, r, colors);
}

}  // namespace skelmir
