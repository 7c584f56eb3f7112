/*
 * Puts a state record at its starting values and seeds the calling thread's generator, so equal
 * `now` values give equal draws.
 */
#include <cmath>

#include "platform/random.h"
#include "plugin/plugin_state.h"

namespace skelmir {

void initialize(PluginState& state, std::uint32_t now) {
    for (int k = 0; k < kCloudCount; ++k) {
        for (int i = 0; i < 3; ++i) {
            state.cloudX[k][i] = kSeedX[i];
            state.cloudY[k][i] = kSeedY[i];
        }
    }
    state.drawPointsReady = false;
    seedRandom(now);
    state.spinAngle = 0;
    state.beatLift = 0;
    // Twelve such steps span a factor of 255, since exp(12 * bandStep) = 255.
    state.bandStep = std::log(255.0) / 12.0;
}

}  // namespace skelmir
