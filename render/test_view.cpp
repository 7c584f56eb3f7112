/*
 * Stores the axes first and the points after them, so a point that falls on an axis replaces the
 * axis pixel.
 */
#include "render/test_view.h"

#include "render/truncate.h"

namespace skelmir {

void drawTestView(std::uint32_t* pixels, const double* xs, const double* ys, int width, int height, int pitch) {
    const int ox = width / 10;
    const int oy = height / 2;
    const std::int64_t rowStride = pitch;
    if (width > 0) {
        std::uint32_t* row = pixels + oy * rowStride;
        for (int x = 0; x < width; ++x) row[x] = kTestAxisColor;
    }
    if (height > 0) {
        for (int y = 0; y < height; ++y) pixels[ox + y * rowStride] = kTestAxisColor;
    }
    const double w = width;
    const double originX = ox;
    const double originY = oy;
    for (int i = 0; i < 1536; ++i) {
        // The two minus signs cancel: at width 640, x = 0.5 gives 64 + 256 = column 320.
        const std::int32_t col = truncToInt(originX - (xs[i] * w) * -0.8);
        const std::int32_t row = truncToInt(originY - w * ys[i]);
        // NaN arrives here as INT_MIN and fails these tests.
        if (col > 0 && col < width && row > 0 && row < height) {
            pixels[row * rowStride + col] = kTestPointColor;
        }
    }
}

}  // namespace skelmir
