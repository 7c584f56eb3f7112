// Arbitrary bytes as a map-pair text: parse, format, parse again.
#include <cstdint>
#include <cstring>
#include <string>

#include "fractal/affine_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL, as C text does
    skelmir::MapPair pair{};
    skelmir::parseMapPair(pair, text.c_str());
    char out[skelmir::kMapPairTextSize];
    skelmir::formatMapPair(pair, out);
    if (std::memchr(out, '\0', sizeof out) == nullptr) __builtin_trap();
    skelmir::MapPair again{};
    skelmir::parseMapPair(again, out);
    return 0;
}
