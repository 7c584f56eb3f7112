#include "render/dot_offsets.h"

#include "render/truncate.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SKELMIR_HAVE_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace skelmir {

namespace {

// Hands out one offset unless it repeats the last one.
inline void keep(std::int64_t offset, std::int64_t* out, int& n, std::int64_t& last) {
    out[n] = offset;
    n += offset != last;
    last = offset;
}

// The arithmetic as the drawing operations define it, one point at a time.
// At level 255 the divisor is exactly 1 and dividing by it changes no value,
// so those loops leave the divisions out.
template <bool unitDivisor>
int burstScalar(const BurstLayout& p, std::int64_t pitch, DotCursor& cursor, std::int64_t* out,
                int n, int capacity) {
    const double w = p.width;
    const double hd = p.height;
    const double cxd = p.cx;
    const double cyd = p.cy;
    std::int64_t last = cursor.last;
    int i = cursor.next;
    for (; i < p.count && n < capacity; i += 2) {
        const double sx = p.xs[i] * w;
        const double sy = (p.ys[i] * hd) * 0.5;
        const std::int32_t px = truncToInt(cxd + p.sign * (unitDivisor ? sx : sx / p.k));
        const std::int32_t py = truncToInt(cyd + (unitDivisor ? sy : sy / p.k));
        if (px > p.width) {
            cursor.stopped = true;
            break;
        }
        if (px <= 3 || px >= p.width - 3 || py <= 3 || py >= p.height - 3) continue;
        keep(px + py * pitch, out, n, last);
    }
    cursor.next = i;
    cursor.last = last;
    return n;
}

template <bool unitDivisor>
int flareScalar(const FlareLayout& p, std::int64_t pitch, DotCursor& cursor, std::int64_t* out,
                int n, int capacity) {
    const double w = p.width;
    const double cxd = p.centerX;
    const double cyd = p.centerY;
    std::int64_t last = cursor.last;
    int i = cursor.next;
    for (; i < p.count && n < capacity; ++i) {
        const double sx = p.xs[i] * w;
        const double sy = p.ys[i] * p.stretch;
        const double a = truncToInt(unitDivisor ? sx : sx / p.k);
        const double b = truncToInt((unitDivisor ? sy : sy / p.k) * p.mirror);
        const std::int32_t px = truncToInt((p.cosTerm * a - p.sinTerm * b) + cxd);
        const std::int32_t py = truncToInt((p.sinTerm * a + p.cosTerm * b) + cyd);
        if (py > p.height || px < 0 || px > p.width) {
            cursor.stopped = true;
            break;
        }
        if (px <= 2 || px >= p.width - 2 || py <= 2 || py >= p.height - 2) continue;
        keep(px + py * pitch, out, n, last);
    }
    cursor.next = i;
    cursor.last = last;
    return n;
}

#ifdef SKELMIR_HAVE_AVX2_PATH
// Four points at a time with the same IEEE operations in the same order:
// the vector instructions round every operation exactly as the scalar ones,
// and their conversion gives INT_MIN out of range, as truncToInt does. No
// fused multiply-add is enabled here. A group of four with a point that ends
// the call is left to the scalar loop, which finds the first such point.
bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kHaveAvx2 = detectAvx2();

// For each mask of four 64-bit lanes, the 32-bit lane indices that move the
// chosen lanes to the front, in order.
struct LanePicks {
    alignas(32) std::int32_t index[16][8];
};
constexpr LanePicks kLanePicks = [] {
    LanePicks picks{};
    for (int mask = 0; mask < 16; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if (!(mask & (1 << lane))) continue;
            picks.index[mask][2 * n] = 2 * lane;
            picks.index[mask][2 * n + 1] = 2 * lane + 1;
            ++n;
        }
    }
    return picks;
}();

// Appends the offsets of the lanes inside the margins, leaving out a lane
// that repeats the lane before it (when that one is drawn) or, for the first
// lane, the last offset handed out. out must have room for four.
__attribute__((target("avx2"))) inline void keepLanes(__m128i px, __m128i py, __m128i inside,
                                                      __m256i pitch64, std::int64_t* out, int& n,
                                                      std::int64_t& last) {
    if (_mm_testz_si128(inside, inside)) return;
    const __m256i offsets = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(py), pitch64),
                                             _mm256_cvtepi32_epi64(px));
    const __m256i drawn = _mm256_cvtepi32_epi64(inside);
    // Lanes moved up by one: the previous offset and whether it is drawn.
    const __m256i before = _mm256_blend_epi32(_mm256_permute4x64_epi64(offsets, _MM_SHUFFLE(2, 1, 0, 0)),
                                              _mm256_set1_epi64x(last), 0x03);
    const __m256i beforeDrawn = _mm256_blend_epi32(
        _mm256_permute4x64_epi64(drawn, _MM_SHUFFLE(2, 1, 0, 0)), _mm256_set1_epi64x(-1), 0x03);
    const __m256i repeat = _mm256_and_si256(_mm256_cmpeq_epi64(offsets, before), beforeDrawn);
    const int mask = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(repeat, drawn)));
    if (mask == 0) return;
    const __m256i picked = _mm256_permutevar8x32_epi32(
        offsets, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanePicks.index[mask])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), picked);
    n += __builtin_popcount(static_cast<unsigned>(mask));
    last = out[n - 1];
}

template <bool unitDivisor>
__attribute__((target("avx2"))) int burstAvx2(const BurstLayout& p, std::int64_t pitch,
                                              DotCursor& cursor, std::int64_t* out,
                                              int capacity) {
    const __m256d w = _mm256_set1_pd(p.width);
    const __m256d hd = _mm256_set1_pd(p.height);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d k = _mm256_set1_pd(p.k);
    const __m256d sign = _mm256_set1_pd(p.sign);
    const __m256d cxd = _mm256_set1_pd(p.cx);
    const __m256d cyd = _mm256_set1_pd(p.cy);
    const __m128i width = _mm_set1_epi32(p.width);
    const __m128i low = _mm_set1_epi32(3);
    const __m128i widthEnd = _mm_set1_epi32(p.width - 3);
    const __m128i heightEnd = _mm_set1_epi32(p.height - 3);
    const __m256i pitch64 = _mm256_set1_epi64x(pitch);
    std::int64_t last = cursor.last;
    int n = 0;
    int i = cursor.next;
    // Points i, i + 2, i + 4, i + 6 from the eight values at i.
    for (; i + 8 <= p.count && n + 4 <= capacity; i += 8) {
        const __m256d x = _mm256_permute4x64_pd(
            _mm256_unpacklo_pd(_mm256_loadu_pd(p.xs + i), _mm256_loadu_pd(p.xs + i + 4)),
            _MM_SHUFFLE(3, 1, 2, 0));
        const __m256d y = _mm256_permute4x64_pd(
            _mm256_unpacklo_pd(_mm256_loadu_pd(p.ys + i), _mm256_loadu_pd(p.ys + i + 4)),
            _MM_SHUFFLE(3, 1, 2, 0));
        __m256d sx = _mm256_mul_pd(x, w);
        __m256d sy = _mm256_mul_pd(_mm256_mul_pd(y, hd), half);
        if (!unitDivisor) {
            sx = _mm256_div_pd(sx, k);
            sy = _mm256_div_pd(sy, k);
        }
        const __m128i px = _mm256_cvttpd_epi32(_mm256_add_pd(cxd, _mm256_mul_pd(sign, sx)));
        const __m128i py = _mm256_cvttpd_epi32(_mm256_add_pd(cyd, sy));
        if (!_mm_testz_si128(_mm_cmpgt_epi32(px, width), _mm_set1_epi32(-1))) break;
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, low), _mm_cmplt_epi32(px, widthEnd)),
                          _mm_and_si128(_mm_cmpgt_epi32(py, low), _mm_cmplt_epi32(py, heightEnd)));
        keepLanes(px, py, inside, pitch64, out, n, last);
    }
    cursor.next = i;
    cursor.last = last;
    return n;
}

template <bool unitDivisor>
__attribute__((target("avx2"))) int flareAvx2(const FlareLayout& p, std::int64_t pitch,
                                              DotCursor& cursor, std::int64_t* out,
                                              int capacity) {
    const __m256d w = _mm256_set1_pd(p.width);
    const __m256d stretch = _mm256_set1_pd(p.stretch);
    const __m256d k = _mm256_set1_pd(p.k);
    const __m256d mirror = _mm256_set1_pd(p.mirror);
    const __m256d cosTerm = _mm256_set1_pd(p.cosTerm);
    const __m256d sinTerm = _mm256_set1_pd(p.sinTerm);
    const __m256d cxd = _mm256_set1_pd(p.centerX);
    const __m256d cyd = _mm256_set1_pd(p.centerY);
    const __m128i zero = _mm_setzero_si128();
    const __m128i width = _mm_set1_epi32(p.width);
    const __m128i height = _mm_set1_epi32(p.height);
    const __m128i low = _mm_set1_epi32(2);
    const __m128i widthEnd = _mm_set1_epi32(p.width - 2);
    const __m128i heightEnd = _mm_set1_epi32(p.height - 2);
    const __m256i pitch64 = _mm256_set1_epi64x(pitch);
    std::int64_t last = cursor.last;
    int n = 0;
    int i = cursor.next;
    for (; i + 4 <= p.count && n + 4 <= capacity; i += 4) {
        __m256d sx = _mm256_mul_pd(_mm256_loadu_pd(p.xs + i), w);
        __m256d sy = _mm256_mul_pd(_mm256_loadu_pd(p.ys + i), stretch);
        if (!unitDivisor) {
            sx = _mm256_div_pd(sx, k);
            sy = _mm256_div_pd(sy, k);
        }
        const __m256d a = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(sx));
        const __m256d b = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_mul_pd(sy, mirror)));
        const __m128i px = _mm256_cvttpd_epi32(_mm256_add_pd(
            _mm256_sub_pd(_mm256_mul_pd(cosTerm, a), _mm256_mul_pd(sinTerm, b)), cxd));
        const __m128i py = _mm256_cvttpd_epi32(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(sinTerm, a), _mm256_mul_pd(cosTerm, b)), cyd));
        const __m128i stop = _mm_or_si128(
            _mm_cmpgt_epi32(py, height),
            _mm_or_si128(_mm_cmplt_epi32(px, zero), _mm_cmpgt_epi32(px, width)));
        if (!_mm_testz_si128(stop, stop)) break;
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, low), _mm_cmplt_epi32(px, widthEnd)),
                          _mm_and_si128(_mm_cmpgt_epi32(py, low), _mm_cmplt_epi32(py, heightEnd)));
        keepLanes(px, py, inside, pitch64, out, n, last);
    }
    cursor.next = i;
    cursor.last = last;
    return n;
}
#endif

template <bool unitDivisor>
int burstOffsets(const BurstLayout& p, std::int64_t pitch, DotCursor& cursor, std::int64_t* out,
                 int capacity) {
    int n = 0;
#ifdef SKELMIR_HAVE_AVX2_PATH
    if (kHaveAvx2) n = burstAvx2<unitDivisor>(p, pitch, cursor, out, capacity);
#endif
    return burstScalar<unitDivisor>(p, pitch, cursor, out, n, capacity);
}

template <bool unitDivisor>
int flareOffsets(const FlareLayout& p, std::int64_t pitch, DotCursor& cursor, std::int64_t* out,
                 int capacity) {
    int n = 0;
#ifdef SKELMIR_HAVE_AVX2_PATH
    if (kHaveAvx2) n = flareAvx2<unitDivisor>(p, pitch, cursor, out, capacity);
#endif
    return flareScalar<unitDivisor>(p, pitch, cursor, out, n, capacity);
}

}  // namespace

int burstDotOffsets(const BurstLayout& layout, std::int64_t pitch, DotCursor& cursor,
                    std::int64_t* out, int capacity) {
    if (cursor.stopped) return 0;
    return layout.k == 1.0 ? burstOffsets<true>(layout, pitch, cursor, out, capacity)
                           : burstOffsets<false>(layout, pitch, cursor, out, capacity);
}

int flareDotOffsets(const FlareLayout& layout, std::int64_t pitch, DotCursor& cursor,
                    std::int64_t* out, int capacity) {
    if (cursor.stopped) return 0;
    return layout.k == 1.0 ? flareOffsets<true>(layout, pitch, cursor, out, capacity)
                           : flareOffsets<false>(layout, pitch, cursor, out, capacity);
}

}  // namespace skelmir
