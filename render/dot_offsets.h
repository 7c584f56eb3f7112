// Where the dots of a burst or a flare land: the per-point arithmetic of the
// two drawing operations, worked out a batch of points at a time.
#pragma once

#include <cstdint>

namespace skelmir {

// The per-call values a burst's points are placed with. The points are
// xs[i], ys[i] for i = 0, step, 2 * step, ... below count; step is 1 or 2.
struct BurstLayout {
    const double* xs;
    const double* ys;
    int count, step, width, height;
    double k, sign;
    int cx, cy;
};

// The per-call values a flare's points are placed with.
struct FlareLayout {
    const double* xs;
    const double* ys;
    int count, width, height;
    double stretch, k, mirror, cosTerm, sinTerm;
    int centerX, centerY;
};

// How far the points of one call have been worked through.
template <class Offset>
struct DotCursor {
    int next = 0;          // first point not looked at yet
    bool stopped = false;  // a point ended the call
    Offset last = -1;      // a drawn dot's offset, or -1 (no dot centre lies there)
};

// Dot centres are handed out as offsets px + py * pitch from the first
// pixel. 32 bits hold them whenever height * pitch does; larger buffers
// take 64-bit offsets and the one-point-at-a-time arithmetic.
inline bool smallOffsetsFit(int height, int pitch) { return static_cast<std::int64_t>(height) * pitch <= INT32_MAX; }

// Room an offsets array needs beyond its capacity: whole vectors are stored.
inline constexpr int kOffsetSlack = 8;

// Writes the offsets of the next dot centres to `out`, at most `capacity`
// of them, and advances the cursor. A dot at the offset of the dot handed
// out just before is left out: ORing it again changes nothing. Returns how
// many were written; 0 only when the call is done.
int dotOffsets(const BurstLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity);
int dotOffsets(const BurstLayout& layout, int pitch, DotCursor<std::int64_t>& cursor, std::int64_t* out, int capacity);
int dotOffsets(const FlareLayout& layout, int pitch, DotCursor<std::int32_t>& cursor, std::int32_t* out, int capacity);
int dotOffsets(const FlareLayout& layout, int pitch, DotCursor<std::int64_t>& cursor, std::int64_t* out, int capacity);

}  // namespace skelmir
