#pragma once

#include <cstdint>

namespace skelmir {

// Whole seconds since 1970-01-01 00:00:00 UTC, as an unsigned 32-bit number.
std::uint32_t secondsSince1970();

}  // namespace skelmir
