#pragma once

#include <cstdint>

namespace skelmir {

inline constexpr std::uint32_t kTestAxisColor = 0xFFFF0000u;
inline constexpr std::uint32_t kTestPointColor = 0xFFAAEEFFu;

// The test cloud, unaltered, on a pair of axes: stores whole pixel values.
// Always reads 1536 points.
void drawTestView(std::uint32_t* pixels, const double* xs, const double* ys, int width, int height, int pitch);

}  // namespace skelmir
