// Point clouds built from three start points by nine levels of map pairs.
#pragma once

#include "fractal/affine_map.h"

namespace skelmir {

inline constexpr int kRecipeLength = 9;
inline constexpr int kMapPairCount = 7;

// Nine characters and a NUL; character i chooses the pair of level i + 1:
// '1'..'6' choose pairs[0..5], every other character pairs[6].
using Recipe = char[kRecipeLength + 1];

// One level: point k becomes its image under pair.first, point count + k its
// image under pair.second. xs and ys need room for 2 * count points.
// Returns 2 * count.
int doubleCloud(double* xs, double* ys, int count, MapPair pair);

// Nine levels on the first count points, pairs chosen by all nine characters
// of recipe. xs and ys need room for count * 512 points. Returns count * 512.
int buildCloud(double* xs, double* ys, int count, const Recipe& recipe, const MapPair (&pairs)[kMapPairCount]);

}  // namespace skelmir
