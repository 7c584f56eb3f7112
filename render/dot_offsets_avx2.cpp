#include "render/dot_offsets_vector.h"

#ifdef SKELMIR_HAVE_AVX2_PATH
#include <immintrin.h>

namespace skelmir {

namespace {

// Eight points at a time with the scalar loops' IEEE operations in their
// order; the vector conversion gives INT_MIN out of range, as truncToInt
// does.

// For each mask of eight lanes, the lane indices that move the chosen lanes
// to the front, in order.
struct LanePicks {
    alignas(32) std::int32_t index[256][8];
};
constexpr LanePicks kLanePicks = [] {
    LanePicks picks{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if (mask & (1 << lane)) picks.index[mask][n++] = lane;
        }
    }
    return picks;
}();

// Offsets of the lanes inside the margins, -1 elsewhere, are appended to out
// but for lanes that repeat the lane before them; `before` carries the last
// lane of the previous group into lane 0. Outside lanes cannot repeat an
// inside one, whose offset is positive.
struct LaneKeeper {
    __m256i carried;  // lane 0: the previous group's last lane
    SKELMIR_AVX2 inline void keep(__m256i px, __m256i py, __m256i inside, __m256i pitch, std::int32_t* out, int& n) {
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(py, pitch), px);
        const __m256i lanes = _mm256_blendv_epi8(_mm256_set1_epi32(-1), offsets, inside);
        const __m256i rotated = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
        const __m256i before = _mm256_blend_epi32(rotated, carried, 0x01);
        carried = rotated;
        const __m256i drawn = _mm256_andnot_si256(_mm256_cmpeq_epi32(lanes, before), inside);
        const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(drawn));
        const __m256i picked = _mm256_permutevar8x32_epi32(
            lanes, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanePicks.index[mask])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), picked);
        n += __builtin_popcount(static_cast<unsigned>(mask));
    }
};

SKELMIR_AVX2 inline __m256i inRange(__m256i v, __m256i low, __m256i end) {
    return _mm256_and_si256(_mm256_cmpgt_epi32(v, low), _mm256_cmpgt_epi32(end, v));
}

SKELMIR_AVX2 inline __m256i joined(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Points i, i + 2, i + 4, i + 6 from the eight values at v.
SKELMIR_AVX2 inline __m256d evenOfEight(const double* v) {
    return _mm256_permute4x64_pd(_mm256_unpacklo_pd(_mm256_loadu_pd(v), _mm256_loadu_pd(v + 4)),
                                 _MM_SHUFFLE(3, 1, 2, 0));
}

// Four points, step values apart, from v.
template <int step>
SKELMIR_AVX2 inline __m256d fourPoints(const double* v) {
    if constexpr (step == 2) {
        return evenOfEight(v);
    } else {
        return _mm256_loadu_pd(v);
    }
}

// Four points' columns and rows, by the arithmetic of the scalar loops.
template <bool unitDivisor, int step>
struct BurstPlacer {
    // The mirror sign goes into the width: sign * ((x * w) / k) and
    // (x * (sign * w)) / k are the same double, as negation commutes with
    // rounding to nearest.
    __m256d signedWidth, hd, half, k, cxd, cyd;
    SKELMIR_AVX2 explicit BurstPlacer(const BurstLayout& p)
        : signedWidth(_mm256_set1_pd(p.sign * p.width)),
          hd(_mm256_set1_pd(p.height)),
          half(_mm256_set1_pd(0.5)),
          k(_mm256_set1_pd(p.k)),
          cxd(_mm256_set1_pd(p.cx)),
          cyd(_mm256_set1_pd(p.cy)) {}
    // The points at xs[0], xs[step], xs[2 * step], xs[3 * step].
    SKELMIR_AVX2 inline void place(const double* xs, const double* ys, __m128i& px, __m128i& py) const {
        __m256d sx = _mm256_mul_pd(fourPoints<step>(xs), signedWidth);
        __m256d sy = _mm256_mul_pd(_mm256_mul_pd(fourPoints<step>(ys), hd), half);
        if (!unitDivisor) {
            sx = _mm256_div_pd(sx, k);
            sy = _mm256_div_pd(sy, k);
        }
        px = _mm256_cvttpd_epi32(_mm256_add_pd(cxd, sx));
        py = _mm256_cvttpd_epi32(_mm256_add_pd(cyd, sy));
    }
};

template <bool unitDivisor>
struct FlarePlacer {
    // The mirror sign goes into the stretch, as the width's sign does for
    // bursts: ((y * s) / k) * m is (y * (m * s)) / k, the same double.
    __m256d w, mirroredStretch, k, cosTerm, sinTerm, cxd, cyd;
    SKELMIR_AVX2 explicit FlarePlacer(const FlareLayout& p)
        : w(_mm256_set1_pd(p.width)),
          mirroredStretch(_mm256_set1_pd(p.mirror * p.stretch)),
          k(_mm256_set1_pd(p.k)),
          cosTerm(_mm256_set1_pd(p.cosTerm)),
          sinTerm(_mm256_set1_pd(p.sinTerm)),
          cxd(_mm256_set1_pd(p.centerX)),
          cyd(_mm256_set1_pd(p.centerY)) {}
    SKELMIR_AVX2 inline void place(const double* xs, const double* ys, __m128i& px, __m128i& py) const {
        __m256d sx = _mm256_mul_pd(_mm256_loadu_pd(xs), w);
        __m256d sy = _mm256_mul_pd(_mm256_loadu_pd(ys), mirroredStretch);
        if (!unitDivisor) {
            sx = _mm256_div_pd(sx, k);
            sy = _mm256_div_pd(sy, k);
        }
        const __m256d a = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(sx));
        const __m256d b = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(sy));
        px = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(cosTerm, a), _mm256_mul_pd(sinTerm, b)), cxd));
        py = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(sinTerm, a), _mm256_mul_pd(cosTerm, b)), cyd));
    }
};

// Places the groups of points first, first + step, ... (step points per
// group) and keeps their offsets: the groups up to the first with a point
// that ends the call, while out has room for whole groups.
template <class Geometry>
SKELMIR_AVX2 int placeAndKeep(const Geometry& geometry, int count, int step, int pitch, DotCursor<std::int32_t>& cursor,
                              std::int32_t* out, int capacity) {
    const __m256i pitch8 = _mm256_set1_epi32(pitch);
    LaneKeeper keeper{_mm256_set1_epi32(cursor.last)};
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
    cursor.last = _mm256_cvtsi256_si32(keeper.carried);
    return n;
}

// Eight burst points: i, i + step, ..., i + 7 * step.
template <bool unitDivisor, int step>
struct BurstGeometry {
    BurstPlacer<unitDivisor, step> placer;
    const double* xs;
    const double* ys;
    __m256i width, low, widthEnd, heightEnd;
    SKELMIR_AVX2 explicit BurstGeometry(const BurstLayout& p)
        : placer(p),
          xs(p.xs),
          ys(p.ys),
          width(_mm256_set1_epi32(p.width)),
          low(_mm256_set1_epi32(3)),
          widthEnd(_mm256_set1_epi32(p.width - 3)),
          heightEnd(_mm256_set1_epi32(p.height - 3)) {}
    SKELMIR_AVX2 inline void place(int i, __m256i& px, __m256i& py) const {
        __m128i px0, py0, px1, py1;
        placer.place(xs + i, ys + i, px0, py0);
        placer.place(xs + i + 4 * step, ys + i + 4 * step, px1, py1);
        px = joined(px0, px1);
        py = joined(py0, py1);
    }
    SKELMIR_AVX2 inline bool stops(__m256i px, __m256i) const {
        return !_mm256_testz_si256(_mm256_cmpgt_epi32(px, width), _mm256_set1_epi32(-1));
    }
    SKELMIR_AVX2 inline __m256i inside(__m256i px, __m256i py) const {
        return _mm256_and_si256(inRange(px, low, widthEnd), inRange(py, low, heightEnd));
    }
};

template <bool unitDivisor>
struct FlareGeometry {
    FlarePlacer<unitDivisor> placer;
    const double* xs;
    const double* ys;
    __m256i zero, width, height, low, widthEnd, heightEnd;
    SKELMIR_AVX2 explicit FlareGeometry(const FlareLayout& p)
        : placer(p),
          xs(p.xs),
          ys(p.ys),
          zero(_mm256_setzero_si256()),
          width(_mm256_set1_epi32(p.width)),
          height(_mm256_set1_epi32(p.height)),
          low(_mm256_set1_epi32(2)),
          widthEnd(_mm256_set1_epi32(p.width - 2)),
          heightEnd(_mm256_set1_epi32(p.height - 2)) {}
    SKELMIR_AVX2 inline void place(int i, __m256i& px, __m256i& py) const {
        __m128i px0, py0, px1, py1;
        placer.place(xs + i, ys + i, px0, py0);
        placer.place(xs + i + 4, ys + i + 4, px1, py1);
        px = joined(px0, px1);
        py = joined(py0, py1);
    }
    SKELMIR_AVX2 inline bool stops(__m256i px, __m256i py) const {
        const __m256i stop =
            _mm256_or_si256(_mm256_cmpgt_epi32(py, height),
                            _mm256_or_si256(_mm256_cmpgt_epi32(zero, px), _mm256_cmpgt_epi32(px, width)));
        return !_mm256_testz_si256(stop, stop);
    }
    SKELMIR_AVX2 inline __m256i inside(__m256i px, __m256i py) const {
        return _mm256_and_si256(inRange(px, low, widthEnd), inRange(py, low, heightEnd));
    }
};

}  // namespace

template <bool unitDivisor>
SKELMIR_AVX2 int burstOffsetsAvx2(const BurstLayout& p, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out,
                                  int capacity) {
    if (p.step == 1) {
        return placeAndKeep(BurstGeometry<unitDivisor, 1>(p), p.count, 8, pitch, cursor, out, capacity);
    }
    return placeAndKeep(BurstGeometry<unitDivisor, 2>(p), p.count, 16, pitch, cursor, out, capacity);
}

template <bool unitDivisor>
SKELMIR_AVX2 int flareOffsetsAvx2(const FlareLayout& p, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out,
                                  int capacity) {
    return placeAndKeep(FlareGeometry<unitDivisor>(p), p.count, 8, pitch, cursor, out, capacity);
}

template int burstOffsetsAvx2<true>(const BurstLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);
template int burstOffsetsAvx2<false>(const BurstLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);
template int flareOffsetsAvx2<true>(const FlareLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);
template int flareOffsetsAvx2<false>(const FlareLayout&, int, DotCursor<std::int32_t>&, std::int32_t*, int);

}  // namespace skelmir

#endif
