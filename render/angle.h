// Sines of whole-degree angles from a table, without library trigonometry.
#pragma once

#include <cstdint>

namespace skelmir {

// Entry k is the double nearest to sin(k degrees), k = 0..89.
extern const double sineTable[90];

// sin(degrees): +0.0 at multiples of 180, exactly +-1.0 at 90 and 270
// (mod 360), otherwise the nearest double. Any int is accepted.
double sinDeg(std::int32_t degrees);

// sinDeg(degrees - 90), that is minus the cosine; never overflows.
double sinDegMinus90(std::int32_t degrees);

}  // namespace skelmir
