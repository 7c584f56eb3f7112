// A sample that is not a number (NaN) or is infinite carries no sound, and
// one alone would poison all that follows it: a level that stays NaN, a
// spectrum of nothing, an encoder that refuses the frame. Samples are made
// silence where they enter (a decoded track, standard input, the sound
// server), and what reads them guards itself the same way.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace skelmir::host {

inline float finiteOrSilence(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// Makes every non-finite one of `count` samples silence; returns how many
// there were.
std::int64_t silenceNonFinite(float* samples, std::int64_t count);

// "3 samples were not numbers (NaN or infinite) and were taken as silence",
// for a warning.
std::string nonFiniteText(std::int64_t count);

}  // namespace skelmir::host
