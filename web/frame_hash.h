// One number for a whole picture, the same on every build: FNV-1a (64 bits)
// over the pixels' bytes in memory order, as the module's unit tests hash
// their frames. The web tests compare the page's frames with the native
// module's by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::web {

std::uint64_t frameHash(const std::uint32_t* pixels, std::size_t count);

}  // namespace skelmir::web
