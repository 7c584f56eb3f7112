// Between frames the host fades the previous picture, since the plug-in only
// ever brightens what it is given. `decay` is the share of brightness a
// pixel keeps from one frame to the next: 0 clears to black each frame, 1
// keeps everything. The default, 0.8, leaves soft trails of about a tenth of
// a second at 60 fps and settles to black in well under a second.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::host {

constexpr double kDefaultDecay = 0.8;

// Each colour channel c becomes (c * k) >> 8 with k = round(decay * 256);
// the top byte is cleared, as the output never shows it.
void fadeFrame(std::uint32_t* pixels, std::size_t count, double decay);

}  // namespace skelmir::host
