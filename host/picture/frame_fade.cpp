#include "host/picture/frame_fade.h"

#include <cmath>
#include <cstring>

#include "platform/cpu_target.h"

// Every frame of a render passes through here on the thread that draws, so
// the loops are built plain and for AVX2 (picked when the program starts)
// and at -O3 (host/CMakeLists.txt); integer arithmetic, the same bits
// either way.

namespace skelmir::host {

namespace {

inline std::uint32_t faded(std::uint32_t p, std::uint32_t k) {
    // Red and blue together, green alone; no channel spills into the next.
    const std::uint32_t rb = (((p & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const std::uint32_t g = (((p & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
    return rb | g;
}

SKELMIR_CLONES_AVX2 void fadeInPlace(std::uint32_t* pixels, std::size_t count, std::uint32_t k) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = faded(pixels[i], k);
}

SKELMIR_CLONES_AVX2 void fadeCopy(const std::uint32_t* __restrict from, std::uint32_t* __restrict to, std::size_t count,
                                  std::uint32_t k) {
    for (std::size_t i = 0; i < count; ++i) to[i] = faded(from[i], k);
}

}  // namespace

void fadeFrame(const std::uint32_t* from, std::uint32_t* to, std::size_t count, double decay) {
    const auto k = static_cast<std::uint32_t>(std::lround(decay * 256.0));
    if (k == 0 || from == nullptr) {
        std::memset(to, 0, count * sizeof *to);
    } else if (k >= 256) {
        for (std::size_t i = 0; i < count; ++i) to[i] = from[i] & 0x00FFFFFFu;
    } else if (from == to) {
        fadeInPlace(to, count, k);
    } else {
        fadeCopy(from, to, count, k);
    }
}

void fadeFrame(std::uint32_t* pixels, std::size_t count, double decay) { fadeFrame(pixels, pixels, count, decay); }

}  // namespace skelmir::host
