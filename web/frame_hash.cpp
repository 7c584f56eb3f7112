#include "web/frame_hash.h"

namespace skelmir::web {

std::uint64_t frameHash(const std::uint32_t* pixels, std::size_t count) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    for (std::size_t i = 0; i < count * sizeof(std::uint32_t); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace skelmir::web
