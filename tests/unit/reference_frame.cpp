/*
 * Draws one animation frame straight into a caller's pixel buffer, as a yardstick for the
 * renderer's output. The frame walk gets a sink that turns each burst or flare into dots at once,
 * reading the cloud coordinates and tilt from the shared state. Colours are ORed in, so what the
 * buffer already holds shows through. Random numbers are drawn inside the drawing calls, so the
 * order of those calls affects the picture.
 */
#include "unit/reference_frame.h"

#include <algorithm>
#include <cstdlib>

#include "platform/random.h"
#include "render/angle.h"
#include "render/cloud_burst.h"
#include "render/color.h"
#include "render/frame_walk.h"
#include "render/truncate.h"

namespace skelmir::test {

namespace {

// The square of side 2r + 1 around (px, py), column by column: the centre
// pixel in `center`, distance 1 (along either axis) in `inner`, 2 in `outer`.
void orDot(std::uint32_t* pixels, int pitch, int px, int py, int r, std::uint32_t center, std::uint32_t inner,
           std::uint32_t outer) {
    // Nothing is clipped here, so callers must keep px and py at least r pixels inside the
    // picture.
    for (int x = px - r; x <= px + r; ++x) {
        for (int y = py - r; y <= py + r; ++y) {
            const int distance = std::max(std::abs(x - px), std::abs(y - py));
            const std::uint32_t color = distance == 0 ? center : distance == 1 ? inner : outer;
            // Widening y before the multiplication keeps the row offset from overflowing int.
            pixels[x + static_cast<std::int64_t>(y) * pitch] |= color;
        }
    }
}

void plainBurst(std::uint32_t* pixels, const double* xs, const double* ys, int level, int pointCount, int width,
                int height, int pitch) {
    // Leaving before the draw below means a quiet burst uses up no random number; it also keeps
    // level from being zero in the division.
    if (level <= 10) return;
    const double k = 255.0 / level;
    // Integer division gives single pixels up to level 63, radius 1 from 64 and radius 2 from 128.
    const int r = std::min((2 * level) / 128, 2);
    // Louder bursts sit higher: at height 480 the centre row is 205 - 171 = 34 for level 255.
    const int cy = (3 * height) / 7 - (level * ((5 * height) / 14)) / 255;
    // One number sets both the column and, by its parity, the mirroring. It is drawn even when
    // pointCount is zero.
    const int n = nextRandom();
    const int cx = (n * width) / 32767;
    const std::uint32_t color = burstColor(level);
    const std::uint32_t inner = scaleColor(color, 0.5);
    const std::uint32_t outer = scaleColor(color, 1.5);
    const int s = n % 2 == 1 ? -1 : 1;
    if (pointCount <= 0) return;
    for (int i = 0; i < pointCount; i += 2) {
        const int px = truncToInt(cx + s * ((xs[i] * width) / k));
        const int py = truncToInt(cy + ((ys[i] * height) * 0.5) / k);
        // A point past the right edge ends the whole burst, while one merely near a border is
        // skipped, so the order of points matters.
        if (px > width) return;
        if (px <= 3 || px >= width - 3 || py <= 3 || py >= height - 3) continue;
        orDot(pixels, pitch, px, py, r, color, inner, outer);
    }
}

void plainFlare(int flareTilt, std::uint32_t* pixels, const double* xs, const double* ys, int centerX, int centerY,
                int angle, int level, int pointCount, std::uint32_t color, int width, int height, int pitch) {
    const int g = height / 30;
    if (level <= 10) return;
    const int q1 = nextRandom();
    const double k = 255.0 / level;
    const int r = std::min((2 * level) / 255, 2);
    // At height 480 g is 16, so the disc radius is 16 below level 255 and 32 at 255.
    const int discRadius = r == 0 ? g : r * g;
    const std::uint32_t inner = scaleColor(color, 0.5);
    const std::uint32_t outer = scaleColor(color, 1.0);
    const int stretch = (2 * q1 * height) / 32767;
    const int q2 = nextRandom();
    // Runs from 15 down to -15 as q2 goes from 0 to 32767.
    const int jitter = 15 - (30 * q2) / 32767;
    const double cosTerm = sinDeg(jitter) - sinDegMinus90(flareTilt) * (-1.0 / 3.0);
    const double sinTerm = sinDeg(angle);
    const int m = q1 % 2 == 1 ? -1 : 1;

    // The upper bounds are exclusive, so a zero discRadius visits no pixel and fadeColor is never
    // called with it.
    for (int x = centerX - discRadius; x <= centerX + discRadius - 1; ++x) {
        for (int y = centerY - discRadius; y <= centerY + discRadius - 1; ++y) {
            if (x <= 0 || x >= width || y <= 0 || y >= height) continue;
            const int dx = centerX - x;
            const int dy = centerY - y;
            pixels[x + static_cast<std::int64_t>(y) * pitch] |=
                fadeColor(color, isqrtCapped(dx * dx + dy * dy), discRadius);
        }
    }

    if (pointCount <= 0) return;
    for (int i = 0; i < pointCount; ++i) {
        const int a = truncToInt((xs[i] * width) / k);
        const int b = truncToInt(((ys[i] * stretch) / k) * m);
        const int px = truncToInt((cosTerm * a - sinTerm * b) + centerX);
        const int py = truncToInt((sinTerm * a + cosTerm * b) + centerY);
        // Leaving by the left, right or bottom ends the flare; a point above the top is only
        // skipped by the next test.
        if (py > height || px < 0 || px > width) return;
        if (px <= 2 || px >= width - 2 || py <= 2 || py >= height - 2) continue;
        orDot(pixels, pitch, px, py, r, color, inner, outer);
    }
}

// Each of the frame's drawing calls made at once, on the whole cloud.
struct ReferenceSink {
    const PluginState& state;
    std::uint32_t* pixels;
    int width, height, pitch;
    void burst(int cloud, int level) {
        plainBurst(pixels, state.cloudX[cloud], state.cloudY[cloud], level, kCloudPoints, width, height, pitch);
    }
    void flare(int cloud, int centerX, int centerY, int angle, int level, std::uint32_t color) {
        plainFlare(state.flareTilt, pixels, state.cloudX[cloud], state.cloudY[cloud], centerX, centerY, angle, level,
                   kCloudPoints, color, width, height, pitch);
    }
};

}  // namespace

void referenceFrame(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch,
                    const AudioFrame& audio) {
    ReferenceSink sink{state, pixels, width, height, pitch};
    walkFrame(state, width, height, audio, sink);
}

}  // namespace skelmir::test
