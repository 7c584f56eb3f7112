/*
 * Picks the frame's picture by the first character of testMode; the test view gets no audio and
 * leaves the spin angle as it was.
 */
#include "plugin/plugin_state.h"
#include "render/compose_frame.h"
#include "render/test_view.h"

namespace skelmir {

int render(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio) {
    if (state.testMode[0] == '1') {
        drawTestView(pixels, state.cloudX[kTestCloud], state.cloudY[kTestCloud], width, height, pitch);
    } else {
        composeFrame(state, pixels, width, height, pitch, audio);
    }
    return 1;
}

}  // namespace skelmir
