// One number for a whole picture, the same on every build: FNV-1a (64 bits)
// over the pixels' bytes in memory order, as the module's unit tests hash
// their frames. The web tests compare the page's frames with the native
// module's by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::web {

std::uint64_t frameHash(const std::uint32_t* pixels, std::size_t count);

// The same over any bytes (a yuv420p frame).
std::uint64_t bytesHash(const std::uint8_t* bytes, std::size_t count);

// The same over the pixels with their top byte cleared, as `skelmir render
// --rgb-frames` writes them: the top byte is the plug-in's to write and no
// output shows it.
std::uint64_t rgbFrameHash(const std::uint32_t* pixels, std::size_t count);

}  // namespace skelmir::web
