#include "render/flare.h"

#include "platform/random.h"
#include "render/angle.h"
#include "render/color.h"
#include "render/glow_dot.h"
#include "render/truncate.h"

namespace skelmir {

namespace {

// The disc: every pixel of the square [centerX - R, centerX + R) x
// [centerY - R, centerY + R) inside columns and rows 1.. gets the colour
// faded by its capped integer distance from the centre.
//
// The fade depends only on the distance (0..48), so it is tabled once. Along
// a row the squared distance changes by a known step, and the capped root is
// followed by comparing against the neighbouring squares: the same value
// isqrtCapped gives, without a search per pixel.
void drawDisc(std::uint32_t* pixels, std::int64_t pitch, int width, int height, int centerX,
              int centerY, int radius, std::uint32_t color) {
    if (radius <= 0) return;
    std::uint32_t faded[kIsqrtCap + 1];
    for (int d = 0; d <= kIsqrtCap; ++d) faded[d] = fadeColor(color, d, radius);

    const std::int64_t cx = centerX;
    const std::int64_t cy = centerY;
    std::int64_t x0 = cx - radius;
    std::int64_t x1 = cx + radius - 1;
    std::int64_t y0 = cy - radius;
    std::int64_t y1 = cy + radius - 1;
    if (x0 < 1) x0 = 1;
    if (y0 < 1) y0 = 1;
    if (x1 > width - 1) x1 = width - 1;
    if (y1 > height - 1) y1 = height - 1;
    if (x0 > x1 || y0 > y1) return;

    const std::int64_t cap = kRootSquares[kIsqrtCap];
    for (std::int64_t y = y0; y <= y1; ++y) {
        std::uint32_t* row = pixels + y * pitch;
        const std::int64_t dy = cy - y;
        const std::int64_t dx0 = cx - x0;
        std::int64_t sum = dx0 * dx0 + dy * dy;
        int d = isqrtCapped(static_cast<std::int32_t>(sum < cap ? sum : cap));
        for (std::int64_t x = x0;;) {
            row[x] |= faded[d];
            if (x == x1) break;
            // (x + 1 - cx)^2 = (x - cx)^2 + 2 (x - cx) + 1
            sum += 2 * (x - cx) + 1;
            ++x;
            while (d > 0 && sum < kRootSquares[d]) --d;
            while (d < kIsqrtCap && sum >= kRootSquares[d + 1]) ++d;
        }
    }
}

}  // namespace

void drawFlare(const PluginState& state, std::uint32_t* pixels, const double* xs,
               const double* ys, int centerX, int centerY, int angle, int level, int pointCount,
               std::uint32_t color, int width, int height, int pitch) {
    const int g = height / 30;
    if (level <= 10) return;
    const int q1 = nextRandom();
    const double k = 255.0 / level;
    int r = (2 * level) / 255;
    if (r > 2) r = 2;
    const int discRadius = r == 0 ? g : r * g;
    const DotColors colors{color, scaleColor(color, 0.5), scaleColor(color, 1.0)};
    // 64 bits: 2 * q1 * height leaves the int range from height 32769 on.
    const std::int64_t stretch = (2 * static_cast<std::int64_t>(q1) * height) / 32767;
    const int q2 = nextRandom();
    const int jitter = 15 - (30 * q2) / 32767;
    const double cosTerm = sinDeg(jitter) - sinDegMinus90(state.flareTilt) * (-1.0 / 3.0);
    const double sinTerm = sinDeg(angle);
    const double mirror = (q1 & 1) ? -1.0 : 1.0;

    const std::int64_t stride = pitch;
    drawDisc(pixels, stride, width, height, centerX, centerY, discRadius, color);
    if (pointCount <= 0) return;

    const double w = width;
    const double st = static_cast<double>(stretch);
    const double cxd = centerX;
    const double cyd = centerY;
    for (int i = 0; i < pointCount; ++i) {
        const double a = truncToInt((xs[i] * w) / k);
        const double b = truncToInt(((ys[i] * st) / k) * mirror);
        const std::int32_t px = truncToInt((cosTerm * a - sinTerm * b) + cxd);
        const std::int32_t py = truncToInt((sinTerm * a + cosTerm * b) + cyd);
        if (py > height || px < 0 || px > width) return;
        if (px <= 2 || px >= width - 2 || py <= 2 || py >= height - 2) continue;
        orDot(pixels + (px + py * stride), stride, r, colors);
    }
}

}  // namespace skelmir
