#include "render/cloud_burst.h"

#include "platform/random.h"
#include "render/color.h"
#include "render/glow_dot.h"
#include "render/truncate.h"

namespace skelmir {

namespace {

struct BurstPoints {
    const double* xs;
    const double* ys;
    int count, width, height;
    double k, sign;
    int cx, cy;
};

template <bool unitDivisor>
void drawBurstPoints(std::uint32_t* pixels, std::int64_t stride, int r, DotColors colors,
                     const BurstPoints& p) {
    const double w = p.width;
    const double hd = p.height;
    const double k = p.k;
    const double sign = p.sign;
    const double cxd = p.cx;
    const double cyd = p.cy;
    const int width = p.width;
    const int height = p.height;
    // Positions a batch at a time ahead of the pixel writes, as for flares.
    std::int64_t centres[kDotBatch];
    for (std::int64_t i = 0; i < p.count;) {
        int n = 0;
        bool stop = false;
        for (; i < p.count && n < kDotBatch; i += 2) {
            const double sx = p.xs[i] * w;
            const double sy = (p.ys[i] * hd) * 0.5;
            const std::int32_t px = truncToInt(cxd + sign * (unitDivisor ? sx : sx / k));
            const std::int32_t py = truncToInt(cyd + (unitDivisor ? sy : sy / k));
            if (px > width) {
                stop = true;
                break;
            }
            if (px <= 3 || px >= width - 3 || py <= 3 || py >= height - 3) continue;
            centres[n++] = px + py * stride;
        }
        for (int j = 0; j < n; ++j) orDot(pixels + centres[j], stride, r, colors);
        if (stop) return;
    }
}

}  // namespace

std::uint32_t burstColor(int level) {
    if (level < 40) return 0xFF002828u;
    const std::uint32_t red = static_cast<std::uint32_t>((level * (level / 2)) / 255);
    const std::uint32_t green = static_cast<std::uint32_t>((level * ((3 * level) / 4)) / 255);
    const std::uint32_t blue = static_cast<std::uint32_t>(level);
    return 0xFF000000u + red * 65536u + green * 256u + blue;
}

void drawCloudBurst(std::uint32_t* pixels, const double* xs, const double* ys, int level,
                    int pointCount, int width, int height, int pitch) {
    if (level <= 10) return;
    const double k = 255.0 / level;
    int r = (2 * level) / 128;
    if (r > 2) r = 2;
    // Products in 64 bits so that very large buffers cannot overflow; the
    // results are those of plain int arithmetic for every ordinary size.
    const std::int64_t h = height;
    const int cy = static_cast<int>((3 * h) / 7 - (level * ((5 * h) / 14)) / 255);
    const int n = nextRandom();
    const int cx = static_cast<int>((n * static_cast<std::int64_t>(width)) / 32767);
    const std::uint32_t color = burstColor(level);
    const DotColors colors{color, scaleColor(color, 0.5), scaleColor(color, 1.5)};
    const double sign = (n & 1) ? -1.0 : 1.0;
    if (pointCount <= 0) return;

    const BurstPoints points{xs, ys, pointCount, width, height, k, sign, cx, cy};
    // At level 255 the divisor is exactly 1 and dividing by it changes no
    // value, so that loop leaves the divisions out.
    if (k == 1.0) {
        drawBurstPoints<true>(pixels, pitch, r, colors, points);
    } else {
        drawBurstPoints<false>(pixels, pitch, r, colors, points);
    }
}

}  // namespace skelmir
