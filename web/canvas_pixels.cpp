/*
 * Converts pixels one by one between two buffers that must not overlap.
 */
#include "web/canvas_pixels.h"

namespace skelmir::web {

void toCanvasPixels(const std::uint32_t* __restrict from, std::uint32_t* __restrict to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) to[i] = canvasPixel(from[i]);
}

}  // namespace skelmir::web
