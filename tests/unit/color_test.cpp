/*
 * Checks the colour arithmetic and the capped integer root against tables of worked values, with a
 * brute-force search as a second check on the root. The cases sit at the edges: rim, zero radius,
 * cut channels, negative input and the cap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "render/color.h"

namespace skelmir {
namespace {

// The amount k = 255 x distance / radius, rounded down, is subtracted from each channel and stops
// at 0. Distance 5 of 10 gives k = 127, which leaves 1 of 0x80.
TEST(FadeColor, FadesEachChannelLinearlyToTheRim) {
    struct Case {
        std::uint32_t color;
        int distance, radius;
        std::uint32_t expected;
    } cases[] = {
        {0xFFAABBCCu, 0, 10, 0xAABBCCu},   // full channels, top byte dropped
        {0xFFFFFFu, 10, 10, 0},            // rim is black
        {0xFFFFFFu, 11, 10, 0},            // beyond the rim
        {0xFFFFFFu, 0, 0, 0},              // radius 0 guards the division
        {0x808080u, 5, 10, 0x010101u},     // k = 127
        {0x00FF40u, 3, 4, 0x004000u},      // k = 191: blue cut to 0
        {0xFFFFFFu, 1, 48, 0xFAFAFAu},     // k = 5
        {0x123456u, 48, 1000, 0x06284Au},  // k = 12
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fadeColor(c.color, c.distance, c.radius), c.expected)
            << std::hex << c.color << " d=" << std::dec << c.distance << " R=" << c.radius;
    }
}

// Products are cut, not rounded: 255 x exp(-0.5) is 154.67 and gives 0x9A = 154. The sign of the
// attenuation does not matter, and the top byte is dropped.
TEST(ScaleColor, MultipliesChannelsByExpOfMinusAbsAttenuation) {
    struct Case {
        std::uint32_t color;
        double attenuation;
        std::uint32_t expected;
    } cases[] = {
        {0x7FBFFFu, 0.5, 0x4D739Au},   {0x7FBFFFu, 1.0, 0x2E465Du},    {0x7FBFFFu, 1.5, 0x1C2A38u},
        {0xFFFFFFu, 0.5, 0x9A9A9Au},   {0xFFFFFFu, 1.0, 0x5D5D5Du},    {0xFFFFFFu, 1.5, 0x383838u},
        {0xFF7FBFFFu, 0.0, 0x7FBFFFu}, {0xFF7FBFFFu, -0.5, 0x4D739Au},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaleColor(c.color, c.attenuation), c.expected) << std::hex << c.color << " a=" << c.attenuation;
    }
}

TEST(IsqrtCapped, GivesTheFloorRootCappedAt48) {
    struct Case {
        std::int32_t value;
        int expected;
    } cases[] = {{-5, 0},    {0, 0},     {1, 1},          {3, 1},        {4, 2},     {48, 6},
                 {49, 7},    {255, 15},  {256, 16},       {1023, 31},    {1024, 32}, {2303, 47},
                 {2304, 48}, {2401, 48}, {INT32_MAX, 48}, {INT32_MIN, 0}};
    for (const Case& c : cases) EXPECT_EQ(isqrtCapped(c.value), c.expected) << c.value;

    // Running to 2999 passes 49 x 49 = 2401, so the search itself goes beyond the cap.
    for (std::int32_t v = 1; v < 3000; ++v) {
        int root = 0;
        while ((root + 1) * (root + 1) <= v) ++root;
        ASSERT_EQ(isqrtCapped(v), root < 48 ? root : 48) << v;
    }
}

}  // namespace
}  // namespace skelmir
