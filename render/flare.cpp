#include "render/flare.h"

#include <algorithm>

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
// The fade depends only on the distance (0..48), so it is tabled once. A
// row's colours depend only on |dy| and |dx|, so rows centerY - t and
// centerY + t share one line of colours, built for |dx| <= 48 by following
// the capped root along the row against the fixed squares (the value
// isqrtCapped gives); from |dx| or |dy| = 48 on the distance is 48.
void drawDisc(std::uint32_t* pixels, std::int64_t pitch, int width, int height, int centerX,
              int centerY, int radius, std::uint32_t color) {
    if (radius <= 0) return;
    std::uint32_t faded[kIsqrtCap + 1];
    for (int d = 0; d <= kIsqrtCap; ++d) faded[d] = fadeColor(color, d, radius);
    const std::uint32_t farColor = faded[kIsqrtCap];

    const std::int64_t cx = centerX;
    const std::int64_t cy = centerY;
    const std::int64_t x0 = std::max<std::int64_t>(cx - radius, 1);
    const std::int64_t x1 = std::min<std::int64_t>(cx + radius - 1, width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(cy - radius, 1);
    const std::int64_t y1 = std::min<std::int64_t>(cy + radius - 1, height - 1);
    if (x0 > x1 || y0 > y1) return;

    // Columns within 48 of the centre take the line; the rest farColor.
    const std::int64_t nearX0 = std::max(x0, cx - kIsqrtCap);
    const std::int64_t nearX1 = std::min(x1, cx + kIsqrtCap);
    const std::int64_t leftFarEnd = std::min(x1, cx - kIsqrtCap - 1);
    const std::int64_t rightFarStart = std::max(x0, cx + kIsqrtCap + 1);

    // line[48 + o] is the colour at column offset o from the centre.
    std::uint32_t line[2 * kIsqrtCap + 1];
    auto orRow = [&](std::int64_t y) {
        std::uint32_t* row = pixels + y * pitch;
        for (std::int64_t x = x0; x <= leftFarEnd; ++x) row[x] |= farColor;
        const std::int64_t toLine = kIsqrtCap - cx;
        for (std::int64_t x = nearX0; x <= nearX1; ++x) row[x] |= line[x + toLine];
        for (std::int64_t x = rightFarStart; x <= x1; ++x) row[x] |= farColor;
    };

    const std::int64_t tFirst = cy < y0 ? y0 - cy : cy > y1 ? cy - y1 : 0;
    const std::int64_t tLast = std::max(cy - y0, y1 - cy);
    for (std::int64_t t = tFirst; t <= tLast; ++t) {
        if (t >= kIsqrtCap) {
            for (std::uint32_t& c : line) c = farColor;
        } else {
            std::int64_t sum = t * t;
            int d = static_cast<int>(t);  // the root of t * t
            for (int o = 0; o <= kIsqrtCap; ++o) {
                while (d < kIsqrtCap && sum >= kRootSquares[d + 1]) ++d;
                line[kIsqrtCap + o] = line[kIsqrtCap - o] = faded[d];
                sum += 2 * o + 1;
            }
        }
        const std::int64_t up = cy - t;
        const std::int64_t down = cy + t;
        if (up >= y0 && up <= y1) orRow(up);
        if (t > 0 && down >= y0 && down <= y1) orRow(down);
    }
}

struct FlarePoints {
    const double* xs;
    const double* ys;
    int count, width, height;
    double stretch, k, mirror, cosTerm, sinTerm;
    int centerX, centerY;
};

template <bool unitDivisor>
void drawFlarePoints(std::uint32_t* pixels, std::int64_t stride, int r, DotColors colors,
                     const FlarePoints& p) {
    const double w = p.width;
    const double st = p.stretch;
    const double k = p.k;
    const double mirror = p.mirror;
    const double cosTerm = p.cosTerm;
    const double sinTerm = p.sinTerm;
    const double cxd = p.centerX;
    const double cyd = p.centerY;
    const int width = p.width;
    const int height = p.height;
    // Positions are worked out a batch at a time before any pixel of the
    // batch is touched, so the pixel accesses of many dots overlap in the
    // processor instead of waiting behind the arithmetic. OR does not care
    // about the order of writes.
    std::int64_t centres[kDotBatch];
    for (int i = 0; i < p.count;) {
        int n = 0;
        bool stop = false;
        for (; i < p.count && n < kDotBatch; ++i) {
            const double sx = p.xs[i] * w;
            const double sy = p.ys[i] * st;
            const double a = truncToInt(unitDivisor ? sx : sx / k);
            const double b = truncToInt((unitDivisor ? sy : sy / k) * mirror);
            const std::int32_t px = truncToInt((cosTerm * a - sinTerm * b) + cxd);
            const std::int32_t py = truncToInt((sinTerm * a + cosTerm * b) + cyd);
            if (py > height || px < 0 || px > width) {
                stop = true;
                break;
            }
            if (px <= 2 || px >= width - 2 || py <= 2 || py >= height - 2) continue;
            centres[n++] = px + py * stride;
        }
        for (int j = 0; j < n; ++j) orDot(pixels + centres[j], stride, r, colors);
        if (stop) return;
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

    const FlarePoints points{xs, ys, pointCount, width, height, static_cast<double>(stretch),
                             k, mirror, cosTerm, sinTerm, centerX, centerY};
    // At level 255 the divisor is exactly 1 and dividing by it changes no
    // value, so that loop leaves the divisions out.
    if (k == 1.0) {
        drawFlarePoints<true>(pixels, stride, r, colors, points);
    } else {
        drawFlarePoints<false>(pixels, stride, r, colors, points);
    }
}

}  // namespace skelmir
