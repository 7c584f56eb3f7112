// The module's pixels (0xTTRRGGBB) as a canvas takes them: bytes R, G, B, A
// in memory, opaque. The top byte, which no output shows, is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::web {

inline std::uint32_t canvasPixel(std::uint32_t p) {
    return 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

void toCanvasPixels(const std::uint32_t* from, std::uint32_t* to, std::size_t count);

}  // namespace skelmir::web
