#include "fractal/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

// The web build's C++ library (emscripten's) has no floating-point
// from_chars or to_chars. Its C library's strtod and printf are correctly
// rounded (decimal to binary to nearest, binary to decimal on the exact
// value, ties to even), and its one locale uses '.', so they give the same
// results.
#if defined(__EMSCRIPTEN__)
#define SKELMIR_NUMBER_TEXT_FROM_LIBC 1
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace skelmir {

namespace {

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool isSkippedSpace(char ch) { return ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

#ifndef SKELMIR_NUMBER_TEXT_FROM_LIBC
// Large enough that no double is affected, small enough that the sums
// below cannot overflow.
constexpr long long kExponentCap = 1'000'000'000;

// Decimal exponent of the first nonzero digit of the validated number
// digits[.digits][e[+-]digits], or 0 when every mantissa digit is zero (then
// the result cannot be out of range).
long long leadingPower(std::string_view number) {
    std::size_t i = 0;
    long long intDigits = 0;
    long long firstNonzero = -1;  // index among all mantissa digits
    long long digitIndex = 0;
    while (i < number.size() && isDigit(number[i])) {
        if (firstNonzero < 0 && number[i] != '0') firstNonzero = digitIndex;
        ++intDigits;
        ++digitIndex;
        ++i;
    }
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && isDigit(number[i])) {
            if (firstNonzero < 0 && number[i] != '0') firstNonzero = digitIndex;
            ++digitIndex;
            ++i;
        }
    }
    if (firstNonzero < 0) return 0;
    long long exponent = 0;
    if (i < number.size()) {  // 'e' or 'E', validated by the caller
        ++i;
        bool negative = false;
        if (number[i] == '+' || number[i] == '-') {
            negative = number[i] == '-';
            ++i;
        }
        for (; i < number.size(); ++i) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return intDigits - 1 - firstNonzero + exponent;
}
#endif

}  // namespace

double readDecimal(std::string_view text) {
    const std::size_t n = text.size();
    auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };

    std::size_t i = 0;
    while (isSkippedSpace(at(i))) ++i;

    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    const std::size_t unsignedStart = i;

    std::size_t intDigits = 0;
    while (isDigit(at(i))) {
        ++i;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (at(i) == '.') {
        std::size_t j = i + 1;
        while (isDigit(at(j))) {
            ++j;
            ++fracDigits;
        }
        if (intDigits > 0 || fracDigits > 0) i = j;
    }
    if (intDigits == 0 && fracDigits == 0) return 0.0;

    // An exponent counts only with at least one digit: "1e" and "1e+" are 1.
    if (at(i) == 'e' || at(i) == 'E') {
        std::size_t j = i + 1;
        if (at(j) == '+' || at(j) == '-') ++j;
        if (isDigit(at(j))) {
            while (isDigit(at(j))) ++j;
            i = j;
        }
    }
    const std::string_view number = text.substr(unsignedStart, i - unsignedStart);

    // from_chars takes no '+' but does take '-'; the sign is applied here so
    // that both go the same way, negative zero included.
#ifdef SKELMIR_NUMBER_TEXT_FROM_LIBC
    // Out of range, strtod gives infinity or the nearest denormal or zero.
    const double magnitude = std::strtod(std::string(number).c_str(), nullptr);
#else
    double magnitude = 0.0;
    const auto result =
        std::from_chars(number.data(), number.data() + number.size(), magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unset; give what strtod gives.
        magnitude = leadingPower(number) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != number.data() + number.size()) {
        return 0.0;  // not reached: the form was checked above
    }
#endif
    return negative ? -magnitude : magnitude;
}

std::size_t writeFixed4(double value, char (&out)[kFixed4MaxLength]) {
#ifdef SKELMIR_NUMBER_TEXT_FROM_LIBC
    char text[kFixed4MaxLength + 1];  // and the NUL
    const int length = std::snprintf(text, sizeof text, "%.4f", value);
    if (length < 0 || static_cast<std::size_t>(length) > kFixed4MaxLength) return 0;  // not reached
    std::memcpy(out, text, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(length);
#else
    const auto result = std::to_chars(out, out + kFixed4MaxLength, value, std::chars_format::fixed, 4);
    if (result.ec != std::errc{}) return 0;  // not reached: out holds the longest
    return static_cast<std::size_t>(result.ptr - out);
#endif
}

}  // namespace skelmir
