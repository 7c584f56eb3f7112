/*
 * Dims colours channel by channel, by subtraction or by an exponential factor, and finds small
 * integer roots by comparing with tabled squares. The functions share no changing state, and both
 * colour operations drop the top byte.
 */
#include "render/color.h"

#include <cmath>

#include "render/truncate.h"

namespace skelmir {

const std::int32_t kRootSquares[kIsqrtCap + 1] = {
    0,    1,    4,    9,    16,   25,   36,   49,   64,   81,   100,  121,  144,  169,  196, 225,  256,
    289,  324,  361,  400,  441,  484,  529,  576,  625,  676,  729,  784,  841,  900,  961, 1024, 1089,
    1156, 1225, 1296, 1369, 1444, 1521, 1600, 1681, 1764, 1849, 1936, 2025, 2116, 2209, 2304};

std::uint32_t fadeColor(std::uint32_t color, int distance, int radius) {
    // Also keeps the division below from dividing by zero.
    if (radius == 0) return 0;
    if (radius < distance) return 0;
    // 64 bits: 255 * distance must not overflow for any radius.
    const std::int64_t k = (255 * static_cast<std::int64_t>(distance)) / radius;
    // With distance 1 and radius 2, k is 127: a channel of 200 becomes 73, one of 100 stops at 0.
    auto fade = [k](std::uint32_t channel) -> std::uint32_t {
        const std::int64_t v = static_cast<std::int64_t>(channel & 0xFFu) - k;
        return v > 0 ? static_cast<std::uint32_t>(v) : 0u;
    };
    return (fade(color >> 16) << 16) | (fade(color >> 8) << 8) | fade(color);
}

std::uint32_t scaleColor(std::uint32_t color, double attenuation) {
    const double f = std::exp(-std::fabs(attenuation));
    auto scale = [f](std::uint32_t channel) -> std::uint32_t {
        return static_cast<std::uint32_t>(truncToInt(static_cast<double>(channel & 0xFFu) * f));
    };
    return (scale(color >> 16) << 16) | (scale(color >> 8) << 8) | scale(color);
}

int isqrtCapped(std::int32_t value) {
    if (value >= kRootSquares[kIsqrtCap]) return kIsqrtCap;
    // Largest n with n * n <= value, found bit by bit from 32 down. As
    // value < 48 * 48 here, 32 + 16 is never taken and no candidate exceeds 48.
    int n = 0;
    // For 50 the steps 4, 2 and 1 are taken, giving 7; zero and negative values take none and give
    // 0.
    for (int step = 32; step > 0; step >>= 1) {
        const int candidate = n + step;
        if (kRootSquares[candidate] <= value) n = candidate;
    }
    return n;
}

}  // namespace skelmir
