/*
 * Draws one flare in two steps: drawFlareDots turns two random numbers and the level into a
 * FlareLayout, ORs the dots and returns the disc, which drawFlare draws afterwards.
 */
#include "render/flare.h"

#include "platform/random.h"
#include "render/angle.h"
#include "render/color.h"
#include "render/layout_dots.h"

namespace skelmir {

GlowDisc drawFlareDots(const PluginState& state, std::uint32_t* pixels, const double* xs, const double* ys, int centerX,
                       int centerY, int angle, int level, int pointCount, std::uint32_t color, int width, int height,
                       int pitch) {
    const int g = height / 30;
    // Leaves before the first nextRandom, so a faint flare does not shift the random sequence.
    if (level <= 10) return GlowDisc{centerX, centerY, 0, {}};
    const int q1 = nextRandom();
    const double k = 255.0 / level;
    // Levels up to 127 give 0, 128 to 254 give 1 and 255 gives 2; 0 still gets a disc of radius g.
    int r = (2 * level) / 255;
    if (r > 2) r = 2;
    const int discRadius = r == 0 ? g : r * g;
    const DotColors colors{color, scaleColor(color, 0.5), scaleColor(color, 1.0)};
    // 64 bits: 2 * q1 * height leaves the int range from height 32769 on.
    const std::int64_t stretch = (2 * static_cast<std::int64_t>(q1) * height) / 32767;
    const int q2 = nextRandom();
    // Whole degrees: q2 = 0 gives 15, 16384 gives 0 and 32767 gives -15.
    const int jitter = 15 - (30 * q2) / 32767;
    const double cosTerm = sinDeg(jitter) - sinDegMinus90(state.flareTilt) * (-1.0 / 3.0);
    const double sinTerm = sinDeg(angle);
    // The low bit of q1 picks the side, so no third random number is taken.
    const double mirror = (q1 & 1) ? -1.0 : 1.0;

    // Without points the disc is still returned, after both random numbers are taken.
    if (pointCount > 0) {
        const FlareLayout layout{xs, ys,     pointCount, width,   height,  static_cast<double>(stretch),
                                 k,  mirror, cosTerm,    sinTerm, centerX, centerY};
        orLayoutDots(pixels, height, pitch, r, colors, layout);
    }
    return makeGlowDisc(centerX, centerY, discRadius, color);
}

void drawFlare(const PluginState& state, std::uint32_t* pixels, const double* xs, const double* ys, int centerX,
               int centerY, int angle, int level, int pointCount, std::uint32_t color, int width, int height,
               int pitch) {
    const GlowDisc disc =
        drawFlareDots(state, pixels, xs, ys, centerX, centerY, angle, level, pointCount, color, width, height, pitch);
    drawGlowDisc(pixels, width, height, pitch, disc);
}

}  // namespace skelmir
