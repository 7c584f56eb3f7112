#include "render/compose_frame.h"

#include "render/cloud_burst.h"
#include "render/flare.h"
#include "render/frame_walk.h"

namespace skelmir {

namespace {
struct DrawingSink {
    PluginState& state;
    std::uint32_t* pixels;
    int width, height, pitch;
    DiscSet& discs;

    void burst(int cloud, int level) {
        drawCloudBurst(pixels, state.cloudX[cloud], state.cloudY[cloud], level, kCloudPoints,
                       width, height, pitch);
    }
    void flare(int cloud, int centerX, int centerY, int angle, int level, std::uint32_t color) {
        discs.add(drawFlareDots(state, pixels, state.cloudX[cloud], state.cloudY[cloud], centerX,
                                centerY, angle, level, kCloudPoints, color, width, height, pitch));
    }
};
}  // namespace

void composeFrame(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch,
                  const AudioFrame* audio) {
    // The flares' discs are drawn last, those around one centre together.
    DiscSet discs(pixels, width, height, pitch);
    DrawingSink sink{state, pixels, width, height, pitch, discs};
    walkFrame(state, width, height, *audio, sink);
    discs.flush();
}

}  // namespace skelmir
