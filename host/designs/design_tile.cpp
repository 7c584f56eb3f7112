/*
 * Turns a design's lit masks into one colour picture, painted mask after mask over a black view.
 */
#include "host/designs/design_tile.h"

#include <algorithm>
#include <cstddef>

namespace skelmir::host {

void drawDesignTile(const DesignViews& views, std::uint32_t* pixels, int stride) {
    for (int y = 0; y < measures::kViewHeight; ++y) {
        // Clears only the view's width in each row, so pixels between it and the stride keep what
        // they held.
        std::fill_n(pixels + static_cast<std::size_t>(y) * stride, measures::kViewWidth, 0u);
    }
    for (int k = 0; k < kRecipeCount; ++k) {
        const ShapeMask& mask = views.recipes[k];
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                if (mask.lit[static_cast<std::size_t>(y) * mask.width + x]) {
                    pixels[static_cast<std::size_t>(y) * stride + x] = kRecipeColours[k];
                }
            }
        }
    }
}

}  // namespace skelmir::host
