#include "host/picture/frame_blend.h"

#include <algorithm>
#include <cmath>

#include "platform/cpu_target.h"

// Run on every frame of a blend, at the frame's full size: built plain and
// for AVX2, at -O3 (CMakeLists.txt), integer arithmetic either way.

namespace skelmir::host {

namespace {

SKELMIR_CLONES_AVX2 void mix(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b,
                             std::uint32_t* __restrict out, std::size_t count, std::uint32_t wa, std::uint32_t wb) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t pixel = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t c = (((a[i] >> shift) & 0xFFu) * wa + ((b[i] >> shift) & 0xFFu) * wb) >> 8;
            pixel |= std::min(c, 255u) << shift;
        }
        out[i] = pixel;
    }
}

}  // namespace

BlendWeights blendWeights(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const auto weight = [](double share) { return static_cast<std::uint32_t>(std::lround(std::min(1.0, share) * 256)); };
    return {weight(2.0 * (1.0 - t)), weight(2.0 * t)};
}

void crossFade(const std::uint32_t* outgoing, const std::uint32_t* incoming, std::uint32_t* out, std::size_t count,
               double t) {
    const BlendWeights w = blendWeights(t);
    mix(outgoing, incoming, out, count, w.outgoing, w.incoming);
}

}  // namespace skelmir::host
