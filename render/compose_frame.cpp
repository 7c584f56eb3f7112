#include "render/compose_frame.h"

namespace skelmir {

// Draws nothing yet: bursts, flares and the spin arrive with the rendering
// work, which replaces this body.
void composeFrame(PluginState&, std::uint32_t*, int, int, int, const AudioFrame*) {}

}  // namespace skelmir
