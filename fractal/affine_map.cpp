/*
 * Moves one point in place through an affine map, x first.
 */
#include "fractal/affine_map.h"

namespace skelmir {

void applyMap(double& x, double& y, AffineMap map) {
    const double newX = (map.a * x + map.b * y) + map.e;
    x = newX;
    y = (map.c * newX + map.d * y) + map.f;
}

}  // namespace skelmir
