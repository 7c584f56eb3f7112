/*
 * Hashes bytes by xor, then multiply, so their order matters; frameHash goes through bytesHash,
 * while rgbFrameHash shifts bytes out of each pixel itself.
 */
#include "web/frame_hash.h"

namespace skelmir::web {

namespace {
constexpr std::uint64_t kOffset = 1469598103934665603ull;
constexpr std::uint64_t kPrime = 1099511628211ull;
}  // namespace

std::uint64_t frameHash(const std::uint32_t* pixels, std::size_t count) {
    return bytesHash(reinterpret_cast<const std::uint8_t*>(pixels), count * sizeof(std::uint32_t));
}

std::uint64_t bytesHash(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = kOffset;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        // Unsigned overflow wraps modulo 2^64; with no bytes the result is kOffset.
        hash *= kPrime;
    }
    return hash;
}

std::uint64_t rgbFrameHash(const std::uint32_t* pixels, std::size_t count) {
    std::uint64_t hash = kOffset;
    for (std::size_t i = 0; i < count; ++i) {
        // Blue, green, red, then the cleared top byte: 0 ^ hash is hash.
        for (int shift = 0; shift < 24; shift += 8) {
            hash ^= (pixels[i] >> shift) & 0xFF;
            hash *= kPrime;
        }
        // This multiply keeps the result equal to frameHash on little-endian machines when top
        // bytes are zero.
        hash *= kPrime;
    }
    return hash;
}

}  // namespace skelmir::web
