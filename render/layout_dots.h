// Draws the dots of one burst or flare layout: offsets a batch at a time,
// then the ORs of dots of radius r.
#pragma once

#include <cstdint>

#include "render/dot_offsets.h"
#include "render/glow_dot.h"

namespace skelmir {

template <int r, class Offset, class Layout>
void orLayoutDotsBatched(std::uint32_t* pixels, int pitch, DotColors colors, const Layout& layout) {
    Offset offsets[kDotBatch + kOffsetSlack];
    DotCursor<Offset> cursor;
    while (const int n = dotOffsets(layout, pitch, cursor, offsets, kDotBatch)) {
        orDots<r>(pixels, offsets, n, pitch, colors);
    }
}

template <int r, class Layout>
void orLayoutDots(std::uint32_t* pixels, int height, int pitch, DotColors colors, const Layout& layout) {
    if (smallOffsetsFit(height, pitch)) {
        orLayoutDotsBatched<r, std::int32_t>(pixels, pitch, colors, layout);
    } else {
        orLayoutDotsBatched<r, std::int64_t>(pixels, pitch, colors, layout);
    }
}

// r is the dot radius, 0 to 2.
template <class Layout>
void orLayoutDots(std::uint32_t* pixels, int height, int pitch, int r, DotColors colors, const Layout& layout) {
    if (r == 0) orLayoutDots<0>(pixels, height, pitch, colors, layout);
    if (r == 1) orLayoutDots<1>(pixels, height, pitch, colors, layout);
    if (r == 2) orLayoutDots<2>(pixels, height, pitch, colors, layout);
}

}  // namespace skelmir
