#include "render/glow_disc.h"

#include <algorithm>
#include <array>

#include "render/cpu_features.h"

namespace skelmir {

namespace {

constexpr int kCap = kIsqrtCap;
constexpr int kLine = 2 * kCap + 1;

// isqrtCapped(t * t + o * o) for t, o = 0..48, by the same comparisons
// against the squares; from t or o = 48 on the value is 48.
constexpr std::array<std::uint8_t, (kCap + 1) * (kCap + 1)> kDistances = [] {
    std::array<std::uint8_t, (kCap + 1) * (kCap + 1)> table{};
    for (int t = 0; t <= kCap; ++t)
        for (int o = 0; o <= kCap; ++o) {
            const int value = t * t + o * o;
            int n = 0;
            while (n < kCap && (n + 1) * (n + 1) <= value) ++n;
            table[t * (kCap + 1) + o] = static_cast<std::uint8_t>(n);
        }
    return table;
}();

// For row offset t and a last lit distance d: how many column offsets from
// 0 on lie at a distance of d or less (the distances grow with the offset).
constexpr std::array<std::uint8_t, (kCap + 1) * (kCap + 1)> kReaches = [] {
    std::array<std::uint8_t, (kCap + 1) * (kCap + 1)> table{};
    for (int t = 0; t <= kCap; ++t)
        for (int d = 0; d <= kCap; ++d) {
            int o = 0;
            while (o <= kCap && kDistances[t * (kCap + 1) + o] <= d) ++o;
            table[t * (kCap + 1) + d] = static_cast<std::uint8_t>(o);
        }
    return table;
}();

SKELMIR_ALWAYS_INLINE void orSpan(std::uint32_t* __restrict row, const std::uint32_t* __restrict colors,
                                  std::int64_t count) {
    for (std::int64_t x = 0; x < count; ++x) row[x] |= colors[x];
}

SKELMIR_ALWAYS_INLINE void orFill(std::uint32_t* __restrict row, std::uint32_t color, std::int64_t count) {
    for (std::int64_t x = 0; x < count; ++x) row[x] |= color;
}

}  // namespace

GlowDisc makeGlowDisc(int centerX, int centerY, int radius, std::uint32_t color) {
    GlowDisc disc{centerX, centerY, radius, {}};
    if (radius <= 0) return disc;
    for (int d = 0; d <= kCap; ++d) disc.faded[d] = fadeColor(color, d, radius);
    return disc;
}

namespace {

// The square's pixels whose colour is 0 need no write. The fade falls with
// the distance, so the lit pixels are those nearer than the last lit
// distance plus one: a circle, unless distance 48 itself is lit (a radius
// above 48), when the whole square is.
SKELMIR_ALWAYS_INLINE void drawDisc(std::uint32_t* pixels, int width, int height, int pitch, const GlowDisc& disc) {
    const int radius = disc.radius;
    int lastLit = kCap;
    while (lastLit >= 0 && disc.faded[lastLit] == 0) --lastLit;
    if (lastLit < 0) return;
    const bool wholeSquare = lastLit == kCap;
    const std::uint32_t farColor = disc.faded[kCap];

    const std::int64_t cx = disc.centerX;
    const std::int64_t cy = disc.centerY;
    const std::int64_t x0 = std::max<std::int64_t>(cx - radius, 1);
    const std::int64_t x1 = std::min<std::int64_t>(cx + radius - 1, width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(cy - radius, 1);
    const std::int64_t y1 = std::min<std::int64_t>(cy + radius - 1, height - 1);
    if (x0 > x1 || y0 > y1) return;

    // line[48 + o] is the colour at column offset o from the centre.
    std::uint32_t line[kLine];
    const std::int64_t toLine = kCap - cx;
    auto orRow = [&](std::int64_t y, std::int64_t reach) {
        std::uint32_t* row = pixels + y * pitch;
        const std::int64_t nearX0 = std::max(x0, cx - std::min<std::int64_t>(reach, kCap));
        const std::int64_t nearX1 = std::min(x1, cx + std::min<std::int64_t>(reach, kCap));
        if (reach > kCap) {
            const std::int64_t leftEnd = std::min(x1, cx - kCap - 1);
            if (leftEnd >= x0) orFill(row + x0, farColor, leftEnd - x0 + 1);
            const std::int64_t rightStart = std::max(x0, cx + kCap + 1);
            if (x1 >= rightStart) orFill(row + rightStart, farColor, x1 - rightStart + 1);
        }
        if (nearX1 >= nearX0) orSpan(row + nearX0, line + nearX0 + toLine, nearX1 - nearX0 + 1);
    };

    const std::int64_t tFirst = cy < y0 ? y0 - cy : cy > y1 ? cy - y1 : 0;
    std::int64_t tLast = std::max(cy - y0, y1 - cy);
    if (!wholeSquare) tLast = std::min<std::int64_t>(tLast, lastLit);
    for (std::int64_t t = tFirst; t <= tLast; ++t) {
        // reach: the largest column offset drawn on this row.
        std::int64_t reach;
        if (t >= kCap) {
            for (std::uint32_t& c : line) c = farColor;
            reach = radius;
        } else {
            const std::uint8_t* distances = &kDistances[static_cast<std::size_t>(t) * (kCap + 1)];
            const int lit = kReaches[static_cast<std::size_t>(t) * (kCap + 1) + lastLit];
            std::uint32_t* right = line + kCap;
            for (int o = 0; o < lit; ++o) right[o] = disc.faded[distances[o]];
            for (int o = 1; o < lit; ++o) line[kCap - o] = right[o];
            reach = wholeSquare ? radius : lit - 1;
        }
        const std::int64_t up = cy - t;
        const std::int64_t down = cy + t;
        if (up >= y0 && up <= y1) orRow(up, reach);
        if (t > 0 && down >= y0 && down <= y1) orRow(down, reach);
    }
}

void drawDiscBaseline(std::uint32_t* pixels, int width, int height, int pitch, const GlowDisc& disc) {
    drawDisc(pixels, width, height, pitch, disc);
}

#ifdef SKELMIR_HAVE_AVX2_PATH
// The same loops, vectorised eight pixels wide.
SKELMIR_AVX2 void drawDiscAvx2(std::uint32_t* pixels, int width, int height, int pitch, const GlowDisc& disc) {
    drawDisc(pixels, width, height, pitch, disc);
}
#endif

}  // namespace

void drawGlowDisc(std::uint32_t* pixels, int width, int height, int pitch, const GlowDisc& disc) {
    if (disc.radius <= 0) return;
#ifdef SKELMIR_HAVE_AVX2_PATH
    if (kHaveAvx2) return drawDiscAvx2(pixels, width, height, pitch, disc);
#endif
    drawDiscBaseline(pixels, width, height, pitch, disc);
}

void DiscSet::add(const GlowDisc& disc) {
    if (disc.radius <= 0) return;
    for (int i = 0; i < count_; ++i) {
        GlowDisc& held = discs_[i];
        if (held.centerX != disc.centerX || held.centerY != disc.centerY) continue;
        if (held.radius != disc.radius && std::min(held.radius, disc.radius) > kCap) continue;
        held.radius = std::max(held.radius, disc.radius);
        for (int d = 0; d <= kCap; ++d) held.faded[d] |= disc.faded[d];
        return;
    }
    if (count_ == kCapacity) flush();
    discs_[count_++] = disc;
}

void DiscSet::flush() {
    for (int i = 0; i < count_; ++i) drawGlowDisc(pixels_, width_, height_, pitch_, discs_[i]);
    count_ = 0;
}

}  // namespace skelmir
