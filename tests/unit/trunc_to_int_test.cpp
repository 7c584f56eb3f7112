// The one real-to-integer conversion of the drawing code: toward zero, and
// for NaN or values outside the int range the x86 answer INT32_MIN, with no
// undefined behaviour (the asan build traps float-cast-overflow).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "render/truncate.h"

namespace skelmir {
namespace {

TEST(TruncToInt, TowardZeroInsideTheRangeAndIntMinOutside) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.9999, 0},
        {-0.9999, 0},
        {4.9e-324, 0},
        {1536.7, 1536},
        {-1536.7, -1536},
        {2147483647.0, 2147483647},
        {2147483647.999, 2147483647},
        {-2147483648.0, INT32_MIN},
        {-2147483648.999, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MIN},
        {-1e300, INT32_MIN},
        {kInf, INT32_MIN},
        {-kInf, INT32_MIN},
        {std::nan(""), INT32_MIN},
        {-std::nan(""), INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncToInt(c.value), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace skelmir
