/*
 * Reads the system clock in seconds, reduced modulo 2^32.
 */
#include "platform/clock.h"

#include <ctime>

namespace skelmir {

std::uint32_t secondsSince1970() { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))); }

}  // namespace skelmir
