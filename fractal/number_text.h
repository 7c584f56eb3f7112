// Decimal numbers as text, the same whatever the process locale: a host may
// call setlocale, and the settings file always uses '.'.
#pragma once

#include <cstddef>
#include <string_view>

namespace skelmir {

// Longest text writeFixed4 produces: a '-', the 309 integer digits of the
// largest double, '.', four decimals.
inline constexpr std::size_t kFixed4MaxLength = 1 + 309 + 1 + 4;

// Skips leading tab, LF, VT, FF and CR, then reads the longest beginning of
// the form [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits] and
// ignores the rest. Correctly rounded. No number there reads as 0; a value
// too large for a double reads as +-infinity, one too small as +-0.
// "inf", "nan" and hexadecimal are not numbers here.
double readDecimal(std::string_view text);

// Writes value in fixed-point notation with exactly four decimals, rounded
// to the nearest (ties to even on the exact binary value), "-0.0000" for
// negative zero, "inf", "-inf", "nan", "-nan" for the non-finite values.
// No NUL is written. Returns the number of characters.
std::size_t writeFixed4(double value, char (&out)[kFixed4MaxLength]);

}  // namespace skelmir
