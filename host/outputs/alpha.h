// Transparent output (--alpha): black is fully transparent and each pixel's
// alpha is its brightest channel; its colour is divided by that alpha
// (straight, not premultiplied, colour), so that the picture laid over
// black gives back the opaque frame, c' * a / 255 = c to within rounding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/outputs/overlay.h"

namespace skelmir::host {

// 0x00RRGGBB to straight 0xAARRGGBB.
std::uint32_t withAlpha(std::uint32_t pixel);

// A frame to straight-alpha pixels, with the title layer (if any) laid over
// it in premultiplied form first, so that the text stays opaque where the
// picture is black.
void toStraightAlpha(const std::uint32_t* in, std::uint32_t* out, int width, int height, const TitleLayer* title);

}  // namespace skelmir::host
