/*
 * Steps a 32-bit state held per thread, so seeding or drawing on one thread leaves other threads'
 * sequences alone.
 */
#include "platform/random.h"

namespace skelmir {
namespace {
thread_local std::uint32_t generatorState = 1;
}

void seedRandom(std::uint32_t seed) { generatorState = seed; }

int nextRandom() {
    generatorState = generatorState * 214013u + 2531011u;
    return static_cast<int>((generatorState >> 16) & 0x7FFFu);
}

std::uint32_t randomState() { return generatorState; }

}  // namespace skelmir
