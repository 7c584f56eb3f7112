// The soft discs of the flares, drawn at once or gathered over a frame.
#pragma once

#include <cstdint>

#include "render/color.h"

namespace skelmir {

// A disc ready to draw: every pixel of the square [centerX - radius,
// centerX + radius) x [centerY - radius, centerY + radius) in columns and
// rows 1.. is ORed with faded[isqrtCapped(dx * dx + dy * dy)].
struct GlowDisc {
    int centerX, centerY, radius;
    std::uint32_t faded[kIsqrtCap + 1];
};

// The disc of a flare of `radius` in `color`: fadeColor by distance.
GlowDisc makeGlowDisc(int centerX, int centerY, int radius, std::uint32_t color);

// ORs the disc into the pixels of columns 1..width-1 and rows 1..height-1.
void drawGlowDisc(std::uint32_t* pixels, int width, int height, int pitch, const GlowDisc& disc);

// The discs of one frame, drawn when the set is flushed. Every pixel write
// is an OR, so discs may be drawn after the dots and in any order, and discs
// around one centre merge into one pass with their colour tables ORed: a
// disc of radius up to 48 is black outside its circle, which lies inside the
// square of any larger disc, and equal squares cover the same pixels.
class DiscSet {
public:
    DiscSet(std::uint32_t* pixels, int width, int height, int pitch)
        : pixels_(pixels), width_(width), height_(height), pitch_(pitch) {}
    void add(const GlowDisc& disc);
    void flush();

private:
    static constexpr int kCapacity = 10;
    std::uint32_t* pixels_;
    int width_, height_, pitch_;
    int count_ = 0;
    GlowDisc discs_[kCapacity];
};

}  // namespace skelmir
