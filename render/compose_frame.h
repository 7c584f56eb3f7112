#pragma once

#include <cstdint>

#include "plugin/plugin_state.h"

namespace skelmir {

// The full picture of one frame from the spectrum, advancing the spin.
void composeFrame(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio);

}  // namespace skelmir
