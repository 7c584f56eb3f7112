// The one conversion from real to integer used by all drawing.
#pragma once

#include <climits>
#include <cstdint>

namespace skelmir {

// Truncates toward zero. NaN and values outside the int range give INT_MIN,
// what the x86 conversion instruction gives, without undefined behaviour.
inline std::int32_t truncToInt(double v) {
    // -2147483649 < v < 2147483648 holds exactly the values whose truncation fits.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<std::int32_t>(v);
    return INT32_MIN;
}

}  // namespace skelmir
