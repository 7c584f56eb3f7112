// The cross-fade of two pictures while one design gives way to the next.
// Each keeps its full brightness for the first half of the blend (the
// pictures are bright lines on black, and a plain mix would dim both in
// the middle): at share t of the way, the outgoing picture is weighted
// min(1, 2(1 - t)) and the incoming min(1, 2t), each channel summed and
// held at 255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::host {

// `t` from 0 (all outgoing) to 1 (all incoming); the top byte of `out` is
// cleared. At t = 1, `out` is `incoming` exactly.
void crossFade(const std::uint32_t* outgoing, const std::uint32_t* incoming, std::uint32_t* out, std::size_t count,
               double t);

// The weights at t, out of 256: outgoing, then incoming.
struct BlendWeights {
    std::uint32_t outgoing, incoming;
};
BlendWeights blendWeights(double t);

}  // namespace skelmir::host
