#include "render/compose_frame.h"

#include "render/cloud_burst.h"
#include "render/draw_points.h"
#include "render/flare.h"
#include "render/frame_walk.h"

namespace skelmir {

namespace {
struct DrawingSink {
    PluginState& state;
    std::uint32_t* pixels;
    int width, height, pitch;
    DiscSet& discs;

    // A cloud without repeated points is drawn from its own arrays: bursts
    // and flares then share their cache lines.
    void burst(int cloud, int level) {
        const DrawPoints& points = state.drawPoints[cloud];
        if (points.burstCount == kCloudPoints / 2) {
            drawCloudBurst(pixels, state.cloudX[cloud], state.cloudY[cloud], level, kCloudPoints, width, height, pitch);
        } else {
            drawBurstPoints(pixels, points.burstX, points.burstY, level, points.burstCount, 1, width, height, pitch);
        }
    }
    void flare(int cloud, int centerX, int centerY, int angle, int level, std::uint32_t color) {
        const DrawPoints& points = state.drawPoints[cloud];
        const bool whole = points.flareCount == kCloudPoints;
        discs.add(drawFlareDots(state, pixels, whole ? state.cloudX[cloud] : points.flareX,
                                whole ? state.cloudY[cloud] : points.flareY, centerX, centerY, angle, level,
                                points.flareCount, color, width, height, pitch));
    }
};
}  // namespace

void composeFrame(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch,
                  const AudioFrame* audio) {
    if (!state.drawPointsReady) refreshDrawPoints(state);
    // The flares' discs are drawn last, those around one centre together.
    DiscSet discs(pixels, width, height, pitch);
    DrawingSink sink{state, pixels, width, height, pitch, discs};
    walkFrame(state, width, height, *audio, sink);
    discs.flush();
}

}  // namespace skelmir
