// The per-thread pseudo-random generator: a linear congruential generator
// giving 0..32767. Each thread's state starts at 1.
#pragma once

#include <cstdint>

namespace skelmir {

void seedRandom(std::uint32_t seed);
// state = state * 214013 + 2531011 (mod 2^32); returns (state >> 16) & 0x7FFF.
int nextRandom();
// The calling thread's state, for tests that count or replay draws.
std::uint32_t randomState();

}  // namespace skelmir
