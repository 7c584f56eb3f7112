/*
 * Builds the title's layer and combines pictures pixel by pixel. titleLayerOf turns text coverage
 * into pixels for just the rows that text and shadow touch, and drawLayer blends those rows over a
 * frame, which must be as wide as the one the layer was made for. addOnto stands apart and sums
 * two whole pictures.
 */
#include "host/picture/layers.h"

#include <algorithm>

namespace skelmir::host {

TitleLayer titleLayerOf(const std::vector<std::uint8_t>& coverage, int width, int height, int shadow) {
    TitleLayer layer;
    // The rows the text and its shadow cover.
    int top = height, bottom = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (coverage[static_cast<std::size_t>(y) * width + x] != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
                break;
            }
        }
    }
    // With nothing covered, top is still height and bottom still 0; the default layer has no rows,
    // so drawLayer leaves the frame alone.
    if (bottom <= top) return layer;
    layer.top = top;
    layer.bottom = std::min(height, bottom + shadow);
    layer.pixels.assign(static_cast<std::size_t>(width) * (layer.bottom - layer.top), 0);
    for (int y = layer.top; y < layer.bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t text = coverage[static_cast<std::size_t>(y) * width + x];
            const std::uint32_t shade =
                x >= shadow && y >= shadow ? coverage[static_cast<std::size_t>(y - shadow) * width + x - shadow] : 0;
            // White text over a shadow of 60 % black: premultiplied.
            const std::uint32_t shadowA = shade * 153 / 255;
            // The shadow shows only through what the text leaves: text 128 over shade 255 gives
            // 128 + 153 * 127 / 255 = 204. Black adds no colour, so each channel below is just the
            // text's coverage.
            const std::uint32_t a = text + shadowA * (255 - text) / 255;
            layer.pixels[static_cast<std::size_t>(y - layer.top) * width + x] = a << 24 | text << 16 | text << 8 | text;
        }
    }
    return layer;
}

void addOnto(const std::uint32_t* background, const std::uint32_t* picture, std::uint32_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t b = background[i], p = picture[i];
        std::uint32_t sum = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // Up to 510, which without the clamp would carry into the next channel.
            const std::uint32_t c = ((b >> shift) & 0xFF) + ((p >> shift) & 0xFF);
            sum |= std::min<std::uint32_t>(c, 255) << shift;
        }
        out[i] = sum;
    }
}

void drawLayer(const TitleLayer& layer, std::uint32_t* pixels, int width, int opacity) {
    // At full opacity every product by o / 255 is the value itself.
    const std::uint32_t o = static_cast<std::uint32_t>(std::clamp(opacity, 0, 255));
    for (int y = layer.top; y < layer.bottom; ++y) {
        const std::uint32_t* l = layer.pixels.data() + static_cast<std::size_t>(y - layer.top) * width;
        std::uint32_t* p = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = (l[x] >> 24) * o / 255;
            // Premultiplied colour never exceeds its alpha, so there is nothing to add here
            // either.
            if (a == 0) continue;
            std::uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // At opacity 128, full white over a channel of 100 gives 128 + 100 * 127 / 255 =
                // 177.
                const std::uint32_t c =
                    ((l[x] >> shift) & 0xFF) * o / 255 + ((p[x] >> shift) & 0xFF) * (255 - a) / 255;
                out |= std::min<std::uint32_t>(c, 255) << shift;
            }
            p[x] = out;
        }
    }
}

}  // namespace skelmir::host
