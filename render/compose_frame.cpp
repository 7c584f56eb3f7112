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

    void burst(int cloud, int level) {
        drawCloudBurst(pixels, state.cloudX[cloud], state.cloudY[cloud], level, kCloudPoints,
                       width, height, pitch);
    }
    void flare(int cloud, int centerX, int centerY, int angle, int level, std::uint32_t color) {
        drawFlare(state, pixels, state.cloudX[cloud], state.cloudY[cloud], centerX, centerY,
                  angle, level, kCloudPoints, color, width, height, pitch);
    }
};
}  // namespace

void composeFrame(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch,
                  const AudioFrame* audio) {
    DrawingSink sink{state, pixels, width, height, pitch};
    walkFrame(state, width, height, *audio, sink);
}

}  // namespace skelmir
