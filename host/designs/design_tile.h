// A design's picture in small, as the contact sheet and the page's gallery
// show it: its five shapes as the plug-in's test views show them, one
// colour a recipe, on black.
#pragma once

#include <cstdint>

#include "host/designs/design_measures.h"

namespace skelmir::host {

// SET1 to SET5, bright on black and apart from each other: light blue,
// amber, rose, green, violet.
inline constexpr std::uint32_t kRecipeColours[kRecipeCount] = {0xAAEEFF, 0xFFC857, 0xFF6F91, 0x8AFF8A, 0xC9A0FF};

// measures::kViewWidth x kViewHeight pixels (0x00RRGGBB) at `pixels`,
// `stride` pixels a row: black, and each recipe's lit pixels in its
// colour, later recipes over earlier ones.
void drawDesignTile(const DesignViews& views, std::uint32_t* pixels, int stride);

}  // namespace skelmir::host
