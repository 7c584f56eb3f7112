// PNG files of the host's pixels (0x..RRGGBB, row 0 at the top).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skelmir::host {

// Writes an 8-bit RGB PNG to `path` (through a temporary name), or RGBA
// from 0xAARRGGBB pixels when `alpha`; throws HostError on failure.
void writePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch,
              bool alpha = false);

// Reads an 8-bit RGB or RGBA PNG into 0x00RRGGBB pixels; throws HostError.
std::vector<std::uint32_t> readPng(const std::string& path, int& width, int& height);

}  // namespace skelmir::host
