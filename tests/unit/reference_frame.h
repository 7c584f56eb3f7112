// The full picture of a frame drawn the plain way, to hold render to: every
// point placed on its own by the arithmetic of the drawing rules, every
// pixel of a dot or a disc ORed one by one, the whole clouds read with
// their repeated points, nothing batched, merged or vectorised. It shares
// with the module only what states the rules itself: the frame walk, the
// colour and angle helpers, truncToInt and the random generator.
#pragma once

#include <cstdint>

#include "plugin/plugin_state.h"

namespace skelmir::test {

// What render draws for a frame outside the test view, moving the state and
// the calling thread's generator on as render does. Leaves the kept-point
// lists of the state alone.
void referenceFrame(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch,
                    const AudioFrame& audio);

}  // namespace skelmir::test
