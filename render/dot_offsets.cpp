// The point rules of bursts and flares one point at a time, and the choice
// of path: where the processor has them, the vector placements of
// dot_offsets_avx2.cpp and dot_offsets_avx512.cpp take whole groups of
// points first and leave the rest to the loops here.
#include "render/dot_offsets.h"

#include "render/cpu_features.h"
#include "render/dot_offsets_vector.h"
#include "render/truncate.h"

namespace skelmir {

namespace {

// Hands out one offset unless it repeats the last one.
template <class Offset>
inline void keep(Offset offset, Offset* out, int& n, Offset& last) {
    out[n] = offset;
    n += offset != last;
    last = offset;
}

// The arithmetic as the drawing operations define it, one point at a time.
// At level 255 the divisor is exactly 1 and dividing by it changes no value,
// so those loops leave the divisions out.
template <bool unitDivisor, class Offset>
int burstScalar(const BurstLayout& p, int pitch, DotCursor<Offset>& cursor, Offset* out, int n, int capacity) {
    const double w = p.width;
    const double hd = p.height;
    const double cxd = p.cx;
    const double cyd = p.cy;
    Offset last = cursor.last;
    int i = cursor.next;
    for (; i < p.count && n < capacity; i += p.step) {
        const double sx = p.xs[i] * w;
        const double sy = (p.ys[i] * hd) * 0.5;
        const std::int32_t px = truncToInt(cxd + p.sign * (unitDivisor ? sx : sx / p.k));
        const std::int32_t py = truncToInt(cyd + (unitDivisor ? sy : sy / p.k));
        if (px > p.width) {
            cursor.stopped = true;
            break;
        }
        if (px <= 3 || px >= p.width - 3 || py <= 3 || py >= p.height - 3) continue;
        keep(static_cast<Offset>(px + py * static_cast<std::int64_t>(pitch)), out, n, last);
    }
    cursor.next = i;
    cursor.last = last;
    return n;
}

template <bool unitDivisor, class Offset>
int flareScalar(const FlareLayout& p, int pitch, DotCursor<Offset>& cursor, Offset* out, int n, int capacity) {
    const double w = p.width;
    const double cxd = p.centerX;
    const double cyd = p.centerY;
    Offset last = cursor.last;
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
        keep(static_cast<Offset>(px + py * static_cast<std::int64_t>(pitch)), out, n, last);
    }
    cursor.next = i;
    cursor.last = last;
    return n;
}

#ifdef SKELMIR_HAVE_AVX2_PATH
// The widest vector path the processor has.
template <bool unitDivisor>
int burstVector(const BurstLayout& p, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity) {
#ifdef SKELMIR_HAVE_AVX512_PATH
    if (kHaveAvx512) return burstOffsetsAvx512<unitDivisor>(p, pitch, cursor, out, capacity);
#endif
    return burstOffsetsAvx2<unitDivisor>(p, pitch, cursor, out, capacity);
}

template <bool unitDivisor>
int flareVector(const FlareLayout& p, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity) {
#ifdef SKELMIR_HAVE_AVX512_PATH
    if (kHaveAvx512) return flareOffsetsAvx512<unitDivisor>(p, pitch, cursor, out, capacity);
#endif
    return flareOffsetsAvx2<unitDivisor>(p, pitch, cursor, out, capacity);
}
#endif

template <bool unitDivisor, class Offset>
int burstOffsets(const BurstLayout& p, int pitch, DotCursor<Offset>& cursor, Offset* out, int capacity) {
    int n = 0;
#ifdef SKELMIR_HAVE_AVX2_PATH
    if constexpr (sizeof(Offset) == 4) {
        if (kHaveAvx2 && (p.step == 1 || p.step == 2)) {
            n = burstVector<unitDivisor>(p, pitch, cursor, out, capacity);
            // Stopped for room: the next call goes on with whole groups.
            if (n + 8 > capacity) return n;
        }
    }
#endif
    return burstScalar<unitDivisor>(p, pitch, cursor, out, n, capacity);
}

template <bool unitDivisor, class Offset>
int flareOffsets(const FlareLayout& p, int pitch, DotCursor<Offset>& cursor, Offset* out, int capacity) {
    int n = 0;
#ifdef SKELMIR_HAVE_AVX2_PATH
    if constexpr (sizeof(Offset) == 4) {
        if (kHaveAvx2) {
            n = flareVector<unitDivisor>(p, pitch, cursor, out, capacity);
            // Stopped for room: the next call goes on with whole groups.
            if (n + 8 > capacity) return n;
        }
    }
#endif
    return flareScalar<unitDivisor>(p, pitch, cursor, out, n, capacity);
}

template <class Offset>
int burstAny(const BurstLayout& layout, int pitch, DotCursor<Offset>& cursor, Offset* out, int capacity) {
    if (cursor.stopped) return 0;
    return layout.k == 1.0 ? burstOffsets<true>(layout, pitch, cursor, out, capacity)
                           : burstOffsets<false>(layout, pitch, cursor, out, capacity);
}

template <class Offset>
int flareAny(const FlareLayout& layout, int pitch, DotCursor<Offset>& cursor, Offset* out, int capacity) {
    if (cursor.stopped) return 0;
    return layout.k == 1.0 ? flareOffsets<true>(layout, pitch, cursor, out, capacity)
                           : flareOffsets<false>(layout, pitch, cursor, out, capacity);
}

}  // namespace

int dotOffsets(const BurstLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity) {
    return burstAny(layout, pitch, cursor, out, capacity);
}
int dotOffsets(const BurstLayout& layout, int pitch, DotCursor<std::int64_t>& cursor, std::int64_t* out, int capacity) {
    return burstAny(layout, pitch, cursor, out, capacity);
}
int dotOffsets(const FlareLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity) {
    return flareAny(layout, pitch, cursor, out, capacity);
}
int dotOffsets(const FlareLayout& layout, int pitch, DotCursor<std::int64_t>& cursor, std::int64_t* out, int capacity) {
    return flareAny(layout, pitch, cursor, out, capacity);
}

}  // namespace skelmir
