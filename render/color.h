// Colour operations on 0xTTRRGGBB values and the capped integer root.
#pragma once

#include <cstdint>

namespace skelmir {

// A glow of `radius` seen at `distance` (>= 0): the three channels less
// (255 * distance) / radius each, floored at 0; black when radius is 0 or
// smaller than distance. Top byte 0.
std::uint32_t fadeColor(std::uint32_t color, int distance, int radius);

// Each channel times exp(-|attenuation|), truncated. Top byte 0.
std::uint32_t scaleColor(std::uint32_t color, double attenuation);

// Largest squares used by isqrtCapped: n * n for n = 0..48.
inline constexpr int kIsqrtCap = 48;
extern const std::int32_t kRootSquares[kIsqrtCap + 1];

// 0 for value <= 0, min(48, floor(sqrt(value))) otherwise, by comparisons
// against fixed squares only.
int isqrtCapped(std::int32_t value);

}  // namespace skelmir
