// A flare: a glowing disc with a turned, stretched point cloud streaming out.
#pragma once

#include <cstdint>

#include "plugin/plugin_state.h"
#include "render/glow_disc.h"

namespace skelmir {

// Draws the disc around (centerX, centerY) and every point of the cloud
// (xs, ys), turned by `angle` and state.flareTilt plus a random jitter and
// stretched at random. Draws nothing and takes no random number when
// level <= 10; otherwise takes exactly two. Pixels are only ORed, within
// width x height. Reads state.flareTilt and nothing else of the state.
void drawFlare(const PluginState& state, std::uint32_t* pixels, const double* xs, const double* ys, int centerX,
               int centerY, int angle, int level, int pointCount, std::uint32_t color, int width, int height,
               int pitch);

// drawFlare without the disc: draws the dots and returns the disc for the
// caller to draw, at once or with the other discs of the frame.
GlowDisc drawFlareDots(const PluginState& state, std::uint32_t* pixels, const double* xs, const double* ys, int centerX,
                       int centerY, int angle, int level, int pointCount, std::uint32_t color, int width, int height,
                       int pitch);

}  // namespace skelmir
