/*
 * Turns a level and one random number into the size, place, colours and mirroring of a burst, then
 * passes them with the points as one layout to the dot drawing, which does the pixel work.
 */
#include "render/cloud_burst.h"

#include "platform/random.h"
#include "render/color.h"
#include "render/layout_dots.h"

namespace skelmir {

std::uint32_t burstColor(int level) {
    if (level < 40) return 0xFF002828u;
    const std::uint32_t red = static_cast<std::uint32_t>((level * (level / 2)) / 255);
    const std::uint32_t green = static_cast<std::uint32_t>((level * ((3 * level) / 4)) / 255);
    const std::uint32_t blue = static_cast<std::uint32_t>(level);
    return 0xFF000000u + red * 65536u + green * 256u + blue;
}

void drawCloudBurst(std::uint32_t* pixels, const double* xs, const double* ys, int level, int pointCount, int width,
                    int height, int pitch) {
    drawBurstPoints(pixels, xs, ys, level, pointCount, 2, width, height, pitch);
}

void drawBurstPoints(std::uint32_t* pixels, const double* xs, const double* ys, int level, int count, int step,
                     int width, int height, int pitch) {
    if (level <= 10) return;
    const double k = 255.0 / level;
    // Radius 0 up to level 63, 1 up to 127, and 2 from there on.
    int r = (2 * level) / 128;
    if (r > 2) r = 2;
    // Products in 64 bits so that very large buffers cannot overflow; the
    // results are those of plain int arithmetic for every ordinary size.
    const std::int64_t h = height;
    // Louder bursts sit higher: with 700 rows, level 255 gives 300 - 250 = row 50.
    const int cy = static_cast<int>((3 * h) / 7 - (level * ((5 * h) / 14)) / 255);
    const int n = nextRandom();
    const int cx = static_cast<int>((n * static_cast<std::int64_t>(width)) / 32767);
    const std::uint32_t color = burstColor(level);
    const DotColors colors{color, scaleColor(color, 0.5), scaleColor(color, 1.5)};
    const double sign = (n & 1) ? -1.0 : 1.0;
    // Tested after the random draw, so an empty list still uses up its number and later draws stay
    // the same.
    if (count <= 0) return;

    const BurstLayout layout{xs, ys, count, step, width, height, k, sign, cx, cy};
    orLayoutDots(pixels, height, pitch, r, colors, layout);
}

}  // namespace skelmir
