/*
 * Checks the sine table and the two sine functions that take whole degrees. The table is first
 * held against sines computed independently in wide arithmetic. Its entries then serve as expected
 * values for sinDeg, and sinDeg in turn for sinDegMinus90. Function results are compared bit for
 * bit, so a difference in the last place fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/angle.h"

namespace skelmir {
namespace {

// Comparing doubles with == treats 0.0 and -0.0 as equal; their bits differ, so sinDeg(-180) has
// to give +0.0.
std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

#if defined(__SIZEOF_FLOAT128__)
using Wide = __float128;
#else
using Wide = long double;
#endif

// sin(k degrees) in wide arithmetic: pi from two doubles (about 107 bits),
// then the Taylor series, which for arguments up to pi / 2 converges well
// within 40 terms.
Wide wideSinDegrees(int k) {
    const Wide pi = static_cast<Wide>(0x1.921fb54442d18p+1) + static_cast<Wide>(0x1.1a62633145c07p-53);
    const Wide x = static_cast<Wide>(k) * pi / static_cast<Wide>(180);
    Wide term = x;
    Wide sum = x;
    for (int n = 1; n < 40; ++n) {
        // Each term is built from the one before: n = 1 turns x into -x^3 / 6, and n = 2 turns
        // that into x^5 / 120.
        term = -term * x * x / static_cast<Wide>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

TEST(SineTable, HoldsTheNearestDoubles) {
    struct Case {
        int k;
        double expected;
    } listed[] = {{0, 0.0},
                  {1, 0.01745240643728351},
                  {5, 0.08715574274765818},
                  {30, 0.5},
                  {45, 0.7071067811865476},
                  {60, 0.8660254037844386},
                  {89, 0.9998476951563913}};
    for (const Case& c : listed) EXPECT_EQ(bitsOf(sineTable[c.k]), bitsOf(c.expected)) << c.k;

    // Every entry within half a unit in the last place of the wide value.
    for (int k = 1; k < 90; ++k) {
        const double entry = sineTable[k];
        const Wide exact = wideSinDegrees(k);
        const Wide error = exact > entry ? exact - entry : entry - exact;
        // Half the gap to the next double above. For the entry 0.5 that gap is 2^-53, so the error
        // must stay below 2^-54.
        const Wide halfUlp = static_cast<Wide>(std::nextafter(entry, 2.0) - entry) / static_cast<Wide>(2);
        EXPECT_LT(error, halfUlp) << "k = " << k;
    }
}

// Whole turns drop out and negative angles wrap: -361 becomes 359 = 180 + 179, which gives
// -sin(1).
TEST(SinDeg, FoldsEveryAngleOntoTheTable) {
    const double s1 = 0.01745240643728351;
    struct Case {
        std::int32_t degrees;
        double expected;
    } cases[] = {
        {0, 0.0},
        {180, 0.0},
        {360, 0.0},
        {720, 0.0},
        {-180, 0.0},
        {-360, 0.0},
        {30, 0.5},
        {150, 0.5},
        {90, 1.0},
        {450, 1.0},
        {-270, 1.0},
        {270, -1.0},
        {-90, -1.0},
        {210, -0.5},
        {-30, -0.5},
        {181, -s1},
        {359, -s1},
        {-1, -s1},
        {-361, -s1},
        {361, s1},
        {89, 0.9998476951563913},
        {91, 0.9998476951563913},
        // The extreme ints reduce to 232 = 180 + 52 and to 127 = 180 - 53 degrees.
        {INT32_MIN, -sineTable[52]},
        {INT32_MIN + 1, -sineTable[53]},
        {INT32_MAX, sineTable[53]},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(sinDeg(c.degrees)), bitsOf(c.expected)) << c.degrees;
    }
}

TEST(SinDegMinus90, IsMinusTheCosine) {
    const double c30 = 0.8660254037844386;
    struct Case {
        std::int32_t degrees;
        double expected;
    } cases[] = {
        {0, -1.0},
        {360, -1.0},
        {720, -1.0},
        {90, 0.0},
        {270, 0.0},
        {180, 1.0},
        {30, -c30},
        {150, c30},
        {1, -0.9998476951563913},
        {INT32_MIN, sineTable[38]},
        {INT32_MIN + 1, sineTable[37]},  // 142 and 143 degrees
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(sinDegMinus90(c.degrees)), bitsOf(c.expected)) << c.degrees;
    }
    // Near INT32_MIN, d - 90 would overflow, so this sweep stays small and the list above covers
    // that end: 232 - 90 = 142, whose sine is that of 180 - 142 = 38. ASSERT stops at the first
    // mismatch.
    for (std::int32_t d = -1000; d <= 1000; ++d) {
        ASSERT_EQ(bitsOf(sinDegMinus90(d)), bitsOf(sinDeg(d - 90))) << d;
    }
}

}  // namespace
}  // namespace skelmir
