#include "fractal/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace skelmir {
namespace {

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

std::string fixed4(double value) {
    char out[kFixed4MaxLength];
    return std::string(out, writeFixed4(value, out));
}

struct ReadCase {
    const char* text;
    double expected;  // compared bit for bit, so the sign of zero counts
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinDenormal = std::numeric_limits<double>::denorm_min();

TEST(ReadDecimal, ReadsTheLongestDecimalBeginning) {
    const ReadCase cases[] = {
        {"1e-3", 0.001},
        {"0.5abc", 0.5},
        {"-0.5000", -0.5},
        {"+2.25", 2.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1E2", 100.0},
        {"2e-1x", 0.2},
        {"1.2.3", 1.2},
        {"1e", 1.0},  // 'e' without digits is not part of the number
        {"1e+", 1.0},
        {"3e-x", 3.0},
        {"\t\n\v\f\r7", 7.0},
        {"1\t5", 1.0},                             // a tab after the first digits ends the number
        {"0.1", 0.1},                              // correctly rounded
        {"9007199254740993", 9007199254740992.0},  // tie goes to even
        {"-0", -0.0},
        // No number at the start.
        {"", 0.0},
        {"abc", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"+.e1", 0.0},
        {"inf", 0.0},
        {"-nan", 0.0},
        {"0x1p3", 0.0},  // "0" is the number, "x1p3" the rest
        // Out of range, as strtod gives it.
        {"1e999", kInf},
        {"-1e999", -kInf},
        {"0.01e311", kInf},
        {"1e99999999999999999999", kInf},
        {"1e-999", 0.0},
        {"-1e-999", -0.0},
        {"1000e-330", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"0e999", 0.0},
        {"-0.00e-999", -0.0},
        // Denormals.
        {"4e-324", kMinDenormal},
        {"2.5e-324", kMinDenormal},
        {"2e-324", 0.0},
        {"1e-310", 1e-310},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(bits(readDecimal(c.text)), bits(c.expected)) << '"' << c.text << "\" read as " << readDecimal(c.text);
    }
}

TEST(ReadDecimal, StopsAtTheEndOfTheView) {
    const char text[] = "12345";
    EXPECT_EQ(readDecimal({text, 3}), 123.0);
    EXPECT_EQ(readDecimal({text, 0}), 0.0);
}

TEST(WriteFixed4, WritesFourDecimalsSignedZeroAndNonFinite) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.28867513, "0.2887"},
        {-0.5, "-0.5000"},
        {0.0, "0.0000"},
        {-0.0, "-0.0000"},
        {-0.00001, "-0.0000"},
        {0.03125, "0.0312"},  // exact tie: to even
        {0.09375, "0.0938"},
        {10000.0, "10000.0000"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed4(c.value), c.expected) << c.value;
    EXPECT_EQ(fixed4(-std::numeric_limits<double>::max()).size(), kFixed4MaxLength);
}

// printf's %.4f in the "C" locale (the tests' locale) is the reference.
TEST(WriteFixed4, MatchesPrintfAcrossMagnitudes) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 40);
    for (int i = 0; i < 20000; ++i) {
        double value = std::ldexp(mantissa(random), exponent(random));
        // Every 4th value is a multiple of 1/2^k near a tie in the fifth decimal.
        if (i % 4 == 0) value = std::ldexp(std::round(std::ldexp(value, 10)), -10);
        char reference[512];
        std::snprintf(reference, sizeof reference, "%.4f", value);
        ASSERT_EQ(fixed4(value), reference) << value;
    }
    for (double value : {1e300, -1.7976931348623157e308, 5e-5, 1.5e-4, 2.5e-4, 123456789.00005}) {
        char reference[512];
        std::snprintf(reference, sizeof reference, "%.4f", value);
        EXPECT_EQ(fixed4(value), reference);
    }
}

}  // namespace
}  // namespace skelmir
