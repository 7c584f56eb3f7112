// Where the dots of a burst or a flare land: the per-point arithmetic of the
// two drawing operations, worked out a batch of points at a time.
#pragma once

#include <cstdint>

namespace skelmir {

// The per-call values a burst's points are placed with.
struct BurstLayout {
    const double* xs;
    const double* ys;
    int count, width, height;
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
struct DotCursor {
    int next = 0;          // first point not looked at yet
    bool stopped = false;  // a point ended the call
    std::int64_t last = INT64_MIN;  // the last offset handed out
};

// Writes the offsets px + py * pitch of the next dot centres to `out`, at
// most `capacity` (>= 1) of them, and advances the cursor. A dot at the
// offset handed out just before is left out: ORing it again changes nothing.
// Returns how many were written; 0 only when the call is done.
int burstDotOffsets(const BurstLayout& layout, std::int64_t pitch, DotCursor& cursor,
                    std::int64_t* out, int capacity);
int flareDotOffsets(const FlareLayout& layout, std::int64_t pitch, DotCursor& cursor,
                    std::int64_t* out, int capacity);

}  // namespace skelmir
