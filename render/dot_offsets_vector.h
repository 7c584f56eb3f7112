// The vector paths of dotOffsets, shared between its files.
#pragma once

#include <cstdint>

#include "render/cpu_features.h"
#include "render/dot_offsets.h"

namespace skelmir {

// Groups of eight points are placed a chunk at a time before any is kept:
// placing is a long chain of dependent operations per group, and a loop
// that does nothing else lets the processor work on many groups at once.
inline constexpr int kChunkGroups = 16;

// How many groups of `step` points the next chunk places: whole groups of
// eight offsets while out, holding n of capacity, has room, and at most
// kChunkGroups; 0 when the points or the room have run out.
inline int chunkGroups(int capacity, int n, int count, int next, int step) {
    const int room = (capacity - n) / 8;
    const int left = (count - next) / step;
    const int most = room < left ? room : left;
    return most < kChunkGroups ? most : kChunkGroups;
}

#ifdef SKELMIR_HAVE_AVX2_PATH
// The scalar loops' arithmetic eight points at a time, with the same IEEE
// operations in the same order: the same offsets for the same points. They
// place whole groups of eight while out has room for one and stop before a
// group with a point that ends the call, leaving the rest to the scalar
// loop, which finds the first such point. Call only when kHaveAvx2; step is
// 1 or 2.
template <bool unitDivisor>
int burstOffsetsAvx2(const BurstLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out,
                     int capacity);
template <bool unitDivisor>
int flareOffsetsAvx2(const FlareLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out,
                     int capacity);
#endif

#ifdef SKELMIR_HAVE_AVX512_PATH
// The AVX2 placement with eight doubles per operation and mask registers for
// the margins and repeats, on the same terms. Call only when kHaveAvx512.
template <bool unitDivisor>
int burstOffsetsAvx512(const BurstLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out,
                       int capacity);
template <bool unitDivisor>
int flareOffsetsAvx512(const FlareLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out,
                       int capacity);
#endif

}  // namespace skelmir
