// What is laid under and over the plug-in's picture once the text and the
// image are made (host/outputs/overlay.h makes them natively, the page with
// the browser's canvas): the title's layer from the text's coverage, the
// picture added onto a background, and the layer drawn over the frame.
// Integer arithmetic, so every build gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skelmir::host {

// A layer of premultiplied 0xAARRGGBB pixels over the rows [top, bottom)
// of the frame, full width; transparent elsewhere.
struct TitleLayer {
    int top = 0;
    int bottom = 0;
    std::vector<std::uint32_t> pixels;  // width x (bottom - top)
    bool empty() const { return bottom <= top; }
};

// White text of `coverage` (0..255, width x height) over a shadow of 60 %
// black moved `shadow` pixels right and down; empty when nothing is
// covered.
TitleLayer titleLayerOf(const std::vector<std::uint8_t>& coverage, int width, int height, int shadow);

// out = min(255, background + picture) channel by channel.
void addOnto(const std::uint32_t* background, const std::uint32_t* picture, std::uint32_t* out, std::size_t count);

// The layer over straight-colour 0x00RRGGBB pixels (frame rows from `top`),
// at `opacity` (0 to 255) of its strength.
void drawLayer(const TitleLayer& layer, std::uint32_t* pixels, int width, int opacity = 255);

}  // namespace skelmir::host
