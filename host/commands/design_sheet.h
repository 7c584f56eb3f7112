// The contact sheet of designs: each design's five shapes as the plug-in's
// test views show them, one colour a recipe, over its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/designs/design_measures.h"
#include "host/picture/picture_size.h"

namespace skelmir::host {

struct SheetTile {
    std::string name;
    DesignViews views;
};

inline constexpr int kSheetColumns = 6;

// The sheet's size for `count` tiles.
Size sheetSize(std::size_t count);

// The sheet's pixels (0x00RRGGBB), sheetSize(tiles.size()).
std::vector<std::uint32_t> drawSheet(const std::vector<SheetTile>& tiles);

}  // namespace skelmir::host
