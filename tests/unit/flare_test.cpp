#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/color.h"
#include "render/flare.h"
#include "render_test_support.h"
#include "test_support.h"

namespace skelmir {
namespace {

using test::GuardedBuffer;
using Centres = std::vector<std::pair<int, int>>;

// q2 from 16384 to 17475 gives the jitter 15 - (30 q2) / 32767 = 0.
constexpr int kJitterFreeMin = 16384;
constexpr int kJitterFreeMax = 17475;

// Steers the generator to q1, then a q2 that gives no jitter.
void steerJitterFree(int q1) { ASSERT_TRUE(test::steerRandom(q1, kJitterFreeMin, kJitterFreeMax)) << q1; }

double toward(int target) { return target > 0 ? target + 0.5 : target < 0 ? target - 0.5 : 0.0; }

struct Flare {
    int width = 64, height = 29;  // below 30 rows: no disc
    int centerX = 32, centerY = 10;
    int angle = 90, tilt = 90, level = 255;
    std::uint32_t color = 0xFF808080u;
};

// Draws points given as their offsets (a, b) after scaling, before the
// mirror: level 255 makes the divisor exactly 1, so a = trunc(X * width) and
// the b used is trunc(Y * stretch) times the mirror sign.
void drawOffsets(GuardedBuffer& buffer, const Flare& f, bool oddQ1, const std::vector<std::pair<int, int>>& offsets) {
    auto state = test::freshState();
    state->flareTilt = f.tilt;
    const int q1 = oddQ1 ? 32767 : 32766;
    steerJitterFree(q1);
    const double stretch = (2 * static_cast<std::int64_t>(q1) * f.height) / 32767;
    std::vector<double> xs, ys;
    for (auto [a, b] : offsets) {
        xs.push_back(toward(a) / f.width);
        ys.push_back(toward(b) / stretch);
    }
    drawFlare(*state, buffer.pixels(), xs.data(), ys.data(), f.centerX, f.centerY, f.angle, f.level,
              static_cast<int>(offsets.size()), f.color, f.width, f.height, buffer.pitch());
}

Centres centresOf(const GuardedBuffer& buffer, std::uint32_t color) {
    Centres centres;
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            if (buffer.at(x, y) == color) centres.emplace_back(x, y);
    std::sort(centres.begin(), centres.end());
    return centres;
}

int litCount(const GuardedBuffer& buffer) {
    int n = 0;
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x) n += buffer.at(x, y) != 0;
    return n;
}

TEST(Flare, QuietLevelsDrawNothingAndTakeNoRandomNumbers) {
    auto state = test::freshState();
    const double xs[2] = {0.0, 0.1};
    const double ys[2] = {0.0, 0.1};
    for (int level : {0, 10, 11, 255}) {
        for (int points : {0, 2}) {
            GuardedBuffer buffer(64, 64, 64);
            seedRandom(7);
            const std::uint32_t before = randomState();
            drawFlare(*state, buffer.pixels(), xs, ys, 32, 32, 90, level, points, 0xFFFFFFFFu, 64, 64, 64);
            EXPECT_EQ(test::drawsBetween(before, randomState()), level <= 10 ? 0 : 2) << level;
            if (level <= 10) EXPECT_EQ(litCount(buffer), 0) << level;
        }
    }
}

TEST(Flare, DotSizeFollowsTheLevel) {
    struct Case {
        int level, radius;
    } cases[] = {{11, 0}, {127, 0}, {128, 1}, {254, 1}, {255, 2}};
    const std::uint32_t color = 0xFFFF8040u;
    const std::uint32_t inner = scaleColor(color, 0.5);
    const std::uint32_t outer = scaleColor(color, 1.0);
    EXPECT_EQ(inner, 0x9A4D26u);
    EXPECT_EQ(outer, 0x5D2F17u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GuardedBuffer buffer(64, 29, 64);  // no disc below 30 rows
        auto state = test::freshState();
        state->flareTilt = 90;
        const double origin = 0.0;
        seedRandom(3);
        drawFlare(*state, buffer.pixels(), &origin, &origin, 20, 12, 90, c.level, 1, color, 64, 29, 64);
        for (int y = 0; y < 29; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int d = std::max(std::abs(x - 20), std::abs(y - 12));
                const std::uint32_t expected = d > c.radius ? 0u : d == 0 ? color : d == 1 ? inner : outer;
                ASSERT_EQ(buffer.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

// With jitter 0 the offset (a, b) turns as the angles say: angle 90 with
// tilt 90 puts it on column centerX - b, row centerY + a; tilt shifts the
// cosine term by a third of minus the tilt's cosine; truncation comes last.
TEST(Flare, PointsAreScaledThenTurned) {
    struct Case {
        int angle, tilt;
        bool oddQ1;
        int a, b;
        int column, row;
    } cases[] = {
        {90, 90, false, 5, 7, 32 - 7, 10 + 5},
        {90, 270, false, 5, 7, 32 - 7, 10 + 5},
        {90, 90, true, 5, 7, 32 + 7, 10 + 5},  // odd q1 mirrors b
        {270, 270, false, 5, -7, 32 - 7, 10 - 5},
        {0, 180, false, 31, 0, 42, 10},   // cosine term +1/3: 10.33 columns right
        {0, 0, false, 31, 0, 21, 10},     // -1/3: trunc(21.67), not 32 - 10
        {180, 180, false, 0, 9, 32, 13},  // b lands on rows by the cosine term: 3.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << "/" << c.tilt << " a=" << c.a << " b=" << c.b);
        GuardedBuffer buffer(64, 29, 64);
        Flare f;
        f.angle = c.angle;
        f.tilt = c.tilt;
        drawOffsets(buffer, f, c.oddQ1, {{c.a, c.b}});
        EXPECT_EQ(centresOf(buffer, f.color), (Centres{{c.column, c.row}}));
    }
}

// stretch = (2 q1 height) / 32767 and the mirror is q1's parity: for height
// 29 the point Y = 0.5 gives b = trunc(0.5 stretch) m, on column 32 - b.
TEST(Flare, StretchAndMirrorComeFromTheFirstNumber) {
    struct Case {
        int q1;
        int column;
    } cases[] = {
        {32767, 32 + 29},  // stretch 58 (2 x height), mirrored
        {32766, 32 - 28},  // stretch 57
        {16384, 32 - 14},  // stretch 29
        {1, 32},           // stretch 0: the cloud collapses onto the centre line
        {0, 32},
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(64, 29, 64);
        auto state = test::freshState();
        state->flareTilt = 90;
        steerJitterFree(c.q1);
        const double x = 0.0, y = 0.5;
        drawFlare(*state, buffer.pixels(), &x, &y, 32, 10, 90, 255, 1, 0xFF808080u, 64, 29, 64);
        EXPECT_EQ(centresOf(buffer, 0xFF808080u), (Centres{{c.column, 10}})) << c.q1;
    }
}

// j = 15 - (30 q2) / 32767 turns the cosine term: with angle 0 and tilt 90
// the offset a = 40 lands on column trunc(sin(j) 40 + 32).
TEST(Flare, JitterComesFromTheSecondNumber) {
    struct Case {
        int q2Min, q2Max;
        int column;
    } cases[] = {
        {0, 1092, 42},       // j = 15: 10.35 right
        {32767, 32767, 21},  // j = -15: trunc(21.65)
        {kJitterFreeMin, kJitterFreeMax, 32},
    };
    for (const Case& c : cases) {
        bool steered = false;
        for (int q1 = 0; q1 < 64 && !steered; ++q1) {
            steered = test::steerRandom(q1, c.q2Min, c.q2Max);
        }
        ASSERT_TRUE(steered);
        GuardedBuffer buffer(64, 29, 64);
        auto state = test::freshState();
        state->flareTilt = 90;
        const double x = 40.5 / 64, y = 0.0;
        drawFlare(*state, buffer.pixels(), &x, &y, 32, 10, 0, 255, 1, 0xFF808080u, 64, 29, 64);
        EXPECT_EQ(centresOf(buffer, 0xFF808080u), (Centres{{c.column, 10}})) << c.q2Min;
    }
}

// Below level 255 the offsets are quotients by k = 255 / level, rounded once:
// at level 13, 255 / k is 12.999999999999998, so a = 12, not 13.
TEST(Flare, OffsetsDivideByTheLevelFactor) {
    GuardedBuffer buffer(64, 29, 64);
    auto state = test::freshState();
    state->flareTilt = 90;
    steerJitterFree(32766);
    const double x = 255.0 / 64, y = 0.0;
    drawFlare(*state, buffer.pixels(), &x, &y, 32, 10, 90, 13, 1, 0xFF808080u, 64, 29, 64);
    EXPECT_EQ(centresOf(buffer, 0xFF808080u), (Centres{{32, 10 + 12}}));
}

TEST(Flare, MarginAndStopRules) {
    // Angle 90, tilt 90: offset (a, b) lands on column 32 - b, row 10 + a.
    auto at = [](int column, int row) { return std::pair<int, int>{row - 10, 32 - column}; };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> points;
        Centres drawn;
    } cases[] = {
        {"column 2 skipped", {at(2, 15)}, {}},
        {"column 3 drawn", {at(3, 15)}, {{3, 15}}},
        {"column width-3 drawn", {at(61, 15)}, {{61, 15}}},
        {"column width-2 skipped", {at(62, 15)}, {}},
        {"row 2 skipped", {at(20, 2)}, {}},
        {"row 3 drawn", {at(20, 3)}, {{20, 3}}},
        {"row height-3 drawn", {at(20, 26)}, {{20, 26}}},
        {"row height-2 skipped", {at(20, 27)}, {}},
        {"every point drawn", {at(10, 10), at(20, 12), at(30, 14)}, {{10, 10}, {20, 12}, {30, 14}}},
        {"row height skipped, later drawn", {at(20, 29), at(30, 14)}, {{30, 14}}},
        {"row height+1 ends the call", {at(20, 30), at(30, 14)}, {}},
        {"negative row skipped, later drawn", {at(20, -4), at(30, 14)}, {{30, 14}}},
        {"negative column ends the call", {at(-1, 14), at(30, 14)}, {}},
        {"column 0 skipped, later drawn", {at(0, 14), at(30, 14)}, {{30, 14}}},
        {"column width skipped, later drawn", {at(64, 14), at(30, 14)}, {{30, 14}}},
        {"column width+1 ends the call", {at(65, 14), at(30, 14)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedBuffer buffer(64, 29, 64);
        Flare f;
        drawOffsets(buffer, f, false, c.points);
        EXPECT_EQ(centresOf(buffer, f.color), c.drawn);
        EXPECT_EQ(litCount(buffer), 25 * static_cast<int>(c.drawn.size()));
    }
}

// The disc, drawn straight from its definition: columns outer, rows inner,
// every pixel of the square tested against the buffer and faded by the
// capped root of its squared distance.
void referenceDisc(std::vector<std::uint32_t>& pixels, int width, int height, int pitch, int cx, int cy, int radius,
                   std::uint32_t color) {
    for (int x = cx - radius; x <= cx + radius - 1; ++x) {
        for (int y = cy - radius; y <= cy + radius - 1; ++y) {
            if (x > 0 && x < width && y > 0 && y < height) {
                const int dx = cx - x, dy = cy - y;
                pixels[x + static_cast<std::size_t>(y) * pitch] |=
                    fadeColor(color, isqrtCapped(dx * dx + dy * dy), radius);
            }
        }
    }
}

TEST(Flare, DiscMatchesItsDefinition) {
    struct Case {
        int width, height, pitch, cx, cy, level, radius;
    } cases[] = {
        {64, 60, 64, 32, 30, 11, 2},       {64, 60, 70, 32, 30, 255, 4},
        {200, 300, 200, 100, 150, 11, 10}, {200, 300, 203, 100, 150, 254, 10},
        {120, 900, 121, 60, 450, 255, 60},                              // beyond 48 the faint colour of 48 stays
        {100, 1500, 100, 50, 700, 11, 50}, {64, 60, 64, 0, 0, 255, 4},  // corner: column 0 and row 0 never written
        {64, 60, 64, 2, 1, 255, 4},        {64, 60, 64, 64, 60, 255, 4},
        {64, 60, 66, 62, 58, 200, 2},      {64, 60, 64, -3, 30, 255, 4},
        {64, 60, 64, 30, -4, 255, 4},      {64, 60, 64, 66, 30, 255, 4},
        {64, 60, 64, 30, 63, 255, 4},      {64, 60, 64, -40, -40, 255, 4},
        {8, 900, 9, 4, 450, 255, 60},  // disc far wider than the buffer
    };
    for (std::uint32_t color : {0xFFFFFFFFu, 0x80C02010u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.width << "x" << c.height << " at " << c.cx << "," << c.cy << " level " << c.level);
            GuardedBuffer buffer(c.width, c.height, c.pitch);
            auto state = test::freshState();
            seedRandom(11);
            drawFlare(*state, buffer.pixels(), nullptr, nullptr, c.cx, c.cy, 90, c.level, 0, color, c.width, c.height,
                      c.pitch);
            std::vector<std::uint32_t> expected(buffer.pixelCount(), 0);
            referenceDisc(expected, c.width, c.height, c.pitch, c.cx, c.cy, c.radius, color);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.pixels()));
            for (int y = 0; y < c.height; ++y) EXPECT_EQ(buffer.at(0, y), 0u);
            for (int x = 0; x < c.width; ++x) EXPECT_EQ(buffer.at(x, 0), 0u);
            if (c.cx > 0 && c.cx < c.width && c.cy > 0 && c.cy < c.height) {
                EXPECT_EQ(buffer.at(c.cx, c.cy), color & 0xFFFFFFu);
            }
        }
    }
}

TEST(Flare, DiscRadiusFollowsHeightAndLevel) {
    struct Case {
        int height, level, litPixels;
    } cases[] = {
        {29, 255, 0},  // height / 30 = 0: no disc
        {30, 11, 1},   // R = 1: only the centre; its neighbours fade to black
        {59, 254, 1},
        {60, 255, 45},  // R = 4 at level 255: squared distances below 16 in the 8 x 8 square
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(64, c.height, 64);
        auto state = test::freshState();
        seedRandom(5);
        drawFlare(*state, buffer.pixels(), nullptr, nullptr, 32, c.height / 2, 90, c.level, 0, 0xFFFFFFFFu, 64,
                  c.height, 64);
        int lit = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 64; ++x) lit += buffer.at(x, y) != 0;
        if (c.litPixels == 1) EXPECT_EQ(buffer.at(32, c.height / 2), 0xFFFFFFu);
        EXPECT_EQ(lit, c.litPixels) << c.height << " " << c.level;
    }
}

}  // namespace
}  // namespace skelmir
