// Between frames the host fades the previous picture, since the plug-in only
// ever brightens what it is given. `decay` is the share of brightness a
// pixel keeps from one frame to the next: 0 clears to black each frame, 1
// keeps everything. The default, 0.7, leaves soft trails of about a tenth of
// a second at 60 fps (0.7^6 = 0.12) without blurring the shapes together;
// being per frame, the same value gives longer trails at lower frame rates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::host {

constexpr double kDefaultDecay = 0.7;
// The decays fadeFrame takes: a share of the brightness.
constexpr double kSmallestDecay = 0.0;
constexpr double kLargestDecay = 1.0;

// Each colour channel c becomes (c * k) >> 8 with k = round(decay * 256);
// the top byte is cleared, as the output never shows it.
void fadeFrame(std::uint32_t* pixels, std::size_t count, double decay);

// The same from one buffer into another (or the same one); a null `from`
// is a black frame.
void fadeFrame(const std::uint32_t* from, std::uint32_t* to, std::size_t count, double decay);

}  // namespace skelmir::host
