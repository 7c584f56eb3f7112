/*
 * Lays designs out in a grid, filled row by row, each with its name on a strip below. drawSheet
 * takes the picture's size from sheetSize, and both step by tileWidth and tileHeight, so the
 * buffer and the places in it agree. Tiles are drawn straight into the sheet, labels by way of a
 * small buffer.
 */
#include "host/commands/design_sheet.h"

#include <algorithm>

#include "host/designs/design_tile.h"
#include "host/outputs/overlay.h"

namespace skelmir::host {

namespace {

constexpr int kLabelRows = 30;
constexpr int kGap = 4;

int tileWidth() { return measures::kViewWidth + kGap; }
int tileHeight() { return measures::kViewHeight + kLabelRows + kGap; }

}  // namespace

Size sheetSize(std::size_t count) {
    const int columns = static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(count, 1), kSheetColumns));
    // Rounds up: 8 tiles give (8 + 6 - 1) / 6 = 2 rows. No tiles count as one, so the size stays
    // that of one tile.
    const int rows = static_cast<int>((std::max<std::size_t>(count, 1) + kSheetColumns - 1) / kSheetColumns);
    return {columns * tileWidth() - kGap, rows * tileHeight() - kGap};
}

std::vector<std::uint32_t> drawSheet(const std::vector<SheetTile>& tiles) {
    const Size size = sheetSize(tiles.size());
    // This colour stays visible in the gaps and in the unfilled cells of the last row.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 0x101014u);
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        // Tile 7 lands in column 7 % 6 = 1 and row 7 / 6 = 1.
        const int left = static_cast<int>(t % kSheetColumns) * tileWidth();
        const int top = static_cast<int>(t / kSheetColumns) * tileHeight();
        drawDesignTile(tiles[t].views, pixels.data() + static_cast<std::size_t>(top) * size.width + left, size.width);
        // The name, drawn on a strip of its own and copied under the tile.
        const int stripWidth = measures::kViewWidth;
        std::vector<std::uint32_t> strip(static_cast<std::size_t>(stripWidth) * kLabelRows, 0);
        const TitleLayer label = makeTextLayer(tiles[t].name, 18, {8, 4, stripWidth - 16, kLabelRows - 6}, stripWidth,
                                               kLabelRows);
        drawLayer(label, strip.data(), stripWidth);
        for (int y = 0; y < kLabelRows; ++y) {
            // Goes row by row because a sheet row is size.width pixels long and a strip row only
            // stripWidth.
            std::copy_n(strip.data() + static_cast<std::size_t>(y) * stripWidth, stripWidth,
                        pixels.data() + static_cast<std::size_t>(top + measures::kViewHeight + y) * size.width + left);
        }
    }
    return pixels;
}

}  // namespace skelmir::host
