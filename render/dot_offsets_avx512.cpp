#include "render/dot_offsets_vector.h"

#ifdef SKELMIR_HAVE_AVX512_PATH
#include <immintrin.h>

namespace skelmir {

namespace {

// Offsets of the lanes inside the margins are appended to out, but for
// lanes that repeat the lane before them. Outside lanes count as -1, which
// no inside offset repeats; `carried` is the previous group, whose lane 7
// comes before lane 0.
struct MaskKeeper {
    __m256i carried;
    SKELMIR_AVX512 inline void keep(__m256i px, __m256i py, __mmask8 inside, __m256i pitch, std::int32_t* out, int& n) {
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(py, pitch), px);
        const __m256i lanes = _mm256_mask_blend_epi32(inside, _mm256_set1_epi32(-1), offsets);
        const __m256i before = _mm256_permutex2var_epi32(lanes, _mm256_setr_epi32(15, 0, 1, 2, 3, 4, 5, 6), carried);
        carried = lanes;
        const __mmask8 drawn = _mm256_mask_cmpneq_epi32_mask(inside, lanes, before);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), _mm256_maskz_compress_epi32(drawn, lanes));
        n += __builtin_popcount(drawn);
    }
};

// _mm512_cvttpd_epi32 and _mm512_cvtepi32_pd with every lane chosen: the
// plain intrinsics pass GCC 12 an undefined source that it warns about.
SKELMIR_AVX512 inline __m256i truncated(__m512d v) { return _mm512_maskz_cvttpd_epi32(0xFF, v); }
SKELMIR_AVX512 inline __m512d widened(__m256i v) { return _mm512_maskz_cvtepi32_pd(0xFF, v); }

// v > low and v < end, lane by lane, where `among` is set.
SKELMIR_AVX512 inline __mmask8 inRange(__mmask8 among, __m256i v, __m256i low, __m256i end) {
    return _mm256_mask_cmpgt_epi32_mask(_mm256_mask_cmpgt_epi32_mask(among, v, low), end, v);
}

// The burst points i, i + step, ..., i + 7 * step, by the arithmetic of the
// scalar loop; the mirror sign goes into the width as on the AVX2 path.
template <bool unitDivisor, int step>
struct BurstGeometry {
    __m512d signedWidth, hd, half, k, cxd, cyd;
    const double* xs;
    const double* ys;
    __m256i width, low, widthEnd, heightEnd;
    SKELMIR_AVX512 explicit BurstGeometry(const BurstLayout& p)
        : signedWidth(_mm512_set1_pd(p.sign * p.width)),
          hd(_mm512_set1_pd(p.height)),
          half(_mm512_set1_pd(0.5)),
          k(_mm512_set1_pd(p.k)),
          cxd(_mm512_set1_pd(p.cx)),
          cyd(_mm512_set1_pd(p.cy)),
          xs(p.xs),
          ys(p.ys),
          width(_mm256_set1_epi32(p.width)),
          low(_mm256_set1_epi32(3)),
          widthEnd(_mm256_set1_epi32(p.width - 3)),
          heightEnd(_mm256_set1_epi32(p.height - 3)) {}
    SKELMIR_AVX512 static inline __m512d eight(const double* v) {
        if constexpr (step == 2) {
            return _mm512_permutex2var_pd(_mm512_loadu_pd(v), _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14),
                                          _mm512_loadu_pd(v + 8));
        } else {
            return _mm512_loadu_pd(v);
        }
    }
    SKELMIR_AVX512 inline void place(int i, __m256i& px, __m256i& py) const {
        __m512d sx = _mm512_mul_pd(eight(xs + i), signedWidth);
        __m512d sy = _mm512_mul_pd(_mm512_mul_pd(eight(ys + i), hd), half);
        if (!unitDivisor) {
            sx = _mm512_div_pd(sx, k);
            sy = _mm512_div_pd(sy, k);
        }
        px = truncated(_mm512_add_pd(cxd, sx));
        py = truncated(_mm512_add_pd(cyd, sy));
    }
    SKELMIR_AVX512 inline bool stops(__m256i px, __m256i) const { return _mm256_cmpgt_epi32_mask(px, width) != 0; }
    SKELMIR_AVX512 inline __mmask8 inside(__m256i px, __m256i py) const {
        return inRange(inRange(0xFF, px, low, widthEnd), py, low, heightEnd);
    }
};

// The flare points i to i + 7; the mirror sign goes into the stretch.
template <bool unitDivisor>
struct FlareGeometry {
    __m512d w, mirroredStretch, k, cosTerm, sinTerm, cxd, cyd;
    const double* xs;
    const double* ys;
    __m256i width, height, low, widthEnd, heightEnd;
    SKELMIR_AVX512 explicit FlareGeometry(const FlareLayout& p)
        : w(_mm512_set1_pd(p.width)),
          mirroredStretch(_mm512_set1_pd(p.mirror * p.stretch)),
          k(_mm512_set1_pd(p.k)),
          cosTerm(_mm512_set1_pd(p.cosTerm)),
          sinTerm(_mm512_set1_pd(p.sinTerm)),
          cxd(_mm512_set1_pd(p.centerX)),
          cyd(_mm512_set1_pd(p.centerY)),
          xs(p.xs),
          ys(p.ys),
          width(_mm256_set1_epi32(p.width)),
          height(_mm256_set1_epi32(p.height)),
          low(_mm256_set1_epi32(2)),
          widthEnd(_mm256_set1_epi32(p.width - 2)),
          heightEnd(_mm256_set1_epi32(p.height - 2)) {}
    SKELMIR_AVX512 inline void place(int i, __m256i& px, __m256i& py) const {
        __m512d sx = _mm512_mul_pd(_mm512_loadu_pd(xs + i), w);
        __m512d sy = _mm512_mul_pd(_mm512_loadu_pd(ys + i), mirroredStretch);
        if (!unitDivisor) {
            sx = _mm512_div_pd(sx, k);
            sy = _mm512_div_pd(sy, k);
        }
        const __m512d a = widened(truncated(sx));
        const __m512d b = widened(truncated(sy));
        px = truncated(_mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(cosTerm, a), _mm512_mul_pd(sinTerm, b)), cxd));
        py = truncated(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(sinTerm, a), _mm512_mul_pd(cosTerm, b)), cyd));
    }
    // px < 0 or px > width is one unsigned comparison, width being >= 0.
    SKELMIR_AVX512 inline bool stops(__m256i px, __m256i py) const {
        return (_mm256_cmpgt_epi32_mask(py, height) | _mm256_cmpgt_epu32_mask(px, width)) != 0;
    }
    SKELMIR_AVX512 inline __mmask8 inside(__m256i px, __m256i py) const {
        return inRange(inRange(0xFF, px, low, widthEnd), py, low, heightEnd);
    }
};

// The loop of placeAndKeep in dot_offsets_avx2.cpp: a function is built for one set of
// instructions, so each path has its own copy.
template <class Geometry>
SKELMIR_AVX512 int placeAndKeep(const Geometry& geometry, int count, int step, int pitch,
                                DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity) {
    const __m256i pitch8 = _mm256_set1_epi32(pitch);
    MaskKeeper keeper{_mm256_set1_epi32(cursor.last)};
    __m256i pxs[kChunkGroups], pys[kChunkGroups];
    int n = 0;
    int i = cursor.next;
    for (;;) {
        const int groups = chunkGroups(capacity, n, count, i, step);
        if (groups <= 0) break;
        int placed = 0;
        for (; placed < groups; ++placed) {
            geometry.place(i + placed * step, pxs[placed], pys[placed]);
            if (geometry.stops(pxs[placed], pys[placed])) break;
        }
        for (int g = 0; g < placed; ++g) keeper.keep(pxs[g], pys[g], geometry.inside(pxs[g], pys[g]), pitch8, out, n);
        i += placed * step;
        if (placed < groups) break;
    }
    cursor.next = i;
    cursor.last = _mm256_extract_epi32(keeper.carried, 7);
    return n;
}

}  // namespace

template <bool unitDivisor>
SKELMIR_AVX512 int burstOffsetsAvx512(const BurstLayout& p, int pitch, DotCursor<std::int32_t>& cursor,
                                      std::int32_t* out, int capacity) {
    if (p.step == 1) {
        return placeAndKeep(BurstGeometry<unitDivisor, 1>(p), p.count, 8, pitch, cursor, out, capacity);
    }
    return placeAndKeep(BurstGeometry<unitDivisor, 2>(p), p.count, 16, pitch, cursor, out, capacity);
}

template <bool unitDivisor>
SKELMIR_AVX512 int flareOffsetsAvx512(const FlareLayout& p, int pitch, DotCursor<std::int32_t>& cursor,
                                      std::int32_t* out, int capacity) {
    return placeAndKeep(FlareGeometry<unitDivisor>(p), p.count, 8, pitch, cursor, out, capacity);
}

template int burstOffsetsAvx512<true>(const BurstLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);
template int burstOffsetsAvx512<false>(const BurstLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);
template int flareOffsetsAvx512<true>(const FlareLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);
template int flareOffsetsAvx512<false>(const FlareLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);

}  // namespace skelmir

#endif
