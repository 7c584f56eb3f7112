// A point cloud flashed as a burst of glowing dots.
#pragma once

#include <cstdint>

namespace skelmir {

// Draws every second point of the cloud (xs, ys) as dots whose spread, size,
// height and colour follow `level` (0..255), at a random column. Draws
// nothing and takes no random number when level <= 10; otherwise takes
// exactly one. Pixels are only ORed, within width x height.
void drawCloudBurst(std::uint32_t* pixels, const double* xs, const double* ys, int level, int pointCount, int width,
                    int height, int pitch);

// The same burst over the points xs[i], ys[i] for i = 0, step, 2 * step, ...
// below count (step 1 or 2): drawCloudBurst is this with step 2.
void drawBurstPoints(std::uint32_t* pixels, const double* xs, const double* ys, int level, int count, int step,
                     int width, int height, int pitch);

// Colour of a burst's dot centres for a level above 10; top byte 0xFF.
std::uint32_t burstColor(int level);

}  // namespace skelmir
