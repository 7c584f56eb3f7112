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

// Decimal texts whose nearest double is hard to find: halfway and nearly
// halfway cases, the edges of the denormals and of the largest double, long
// digit strings. The expected values are exact binary literals, so every build
// (the web build reads with its C library's strtod) must give the same bits.
TEST(ReadDecimal, HardCasesRoundToTheNearestDouble) {
    const ReadCase cases[] = {
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1.0000000000000p-1022},
        {"2.2250738585072009e-308", 0x0.fffffffffffffp-1022},
        {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
        {"2.4703282292062327e-324", 0x0.0p+0},
        {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
        {"0.1e-308", 0x0.0b8157268fdafp-1022},
        {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
        {"1.797693134862315807e308", 0x1.fffffffffffffp+1023},
        {"1.7976931348623159e308", kInf},
        {"179769313486231580793728971405301e276", 0x1.fffffffffffffp+1023},
        {"9007199254740993", 0x1.0000000000000p+53},
        {"9007199254740995", 0x1.0000000000002p+53},
        {"9007199254740993.0000000000000000000001", 0x1.0000000000001p+53},
        {"1.00000000000000011102230246251565404236316680908203125", 0x1.0000000000000p+0},
        {"1.00000000000000011102230246251565404236316680908203124", 0x1.0000000000000p+0},
        {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p+0},
        {"0.500000000000000166533453693773481063544750213623046875", 0x1.0000000000002p-1},
        {"3.518437208883201171875e13", 0x1.0000000000002p+45},
        {"62.5364939768271845828", 0x1.f44abd5aa7ca4p+5},
        {"8.10109172351e-10", 0x1.bd5cbaef0fd0cp-31},
        {"1e23", 0x1.52d02c7e14af6p+76},
        {"8.988465674311579e+307", 0x1.fffffffffffffp+1022},
        {"7.038531e-26", 0x1.5c87fb0000000p-84},
        {"123456789012345678901234567890e-40", 0x1.b25ffd636ec12p-37},
        {"0.000000000000000000000000000000000000000000001e300", 0x1.10cb132c2ff63p+847},
        {"1.4142135623730950488016887242096980785696718753769480731766797379907324784621", 0x1.6a09e667f3bcdp+0},
        {"0.28867513", 0x1.279a740a12fe6p-2},
        {"4.35679719e-1", 0x1.be22d3028ab8ap-2},
        {"0.6220", 0x1.3e76c8b439581p-1},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(bits(readDecimal(c.text)), bits(c.expected)) << '"' << c.text << '"';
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

// Values just off a tie in the fifth decimal, exact ties, and large values
// whose every digit is written, against texts worked out on the exact binary
// values, not by this build's printf.
TEST(WriteFixed4, RoundsOnTheExactBinaryValue) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0x1.a36e2eb1c432dp-15, "0.0001"},                        // 0.00005
        {0x1.000346dc5d639p+0, "1.0001"},                         // 1.00005
        {0x1.f9a6b50b0f27cp-4, "0.1235"},                         // 0.12345
        {0x1.5666666666666p+1, "2.6750"},                         // 2.675
        {0x1.4000000000000p-3, "0.1562"},                         // 0.15625
        {0x1.0800000000000p+0, "1.0312"},                         // 1.03125
        {0x1.1800000000000p+0, "1.0938"},                         // 1.09375
        {-0x1.0000000000000p-5, "-0.0312"},                       // -0.03125
        {0x1.81c8001a36e2fp+13, "12345.0001"},                    // 12345.00005
        {0x1.fff972474538fp-1, "1.0000"},                         // 0.99995
        {0x1.3fff972474539p+3, "10.0000"},                        // 9.99995
        {0x1.000346dc5d638p+0, "1.0000"},                         // 1.0000499999999999
        {0x1.0f0cf064dd592p+73, "10000000000000000000000.0000"},  // 1e22
        {0x1.0000000000000p+64, "18446744073709551616.0000"},     // 2^64
        {0x1.52d02c7e14af6p+76, "99999999999999991611392.0000"},  // 1e23
        {0x0.0000000000001p-1022, "0.0000"},                      // 5e-324
        {-0x1.f75104d551d69p-17, "-0.0000"},                      // -1.5e-5
    };
    for (const auto& c : cases) EXPECT_EQ(fixed4(c.value), c.expected) << c.value;
    EXPECT_EQ(fixed4(std::numeric_limits<double>::max()),
              "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154"
              "0458953514382464234321326889464182768467546703"
              "53751698604991057655128207624549009038932894407586850845513394230458323690322294816580855933212334827479"
              "7826204144723168738177180919299881250404026184124858368.0000");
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
