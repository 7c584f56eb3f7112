#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/cloud_burst.h"
#include "render/color.h"
#include "render_test_support.h"
#include "test_support.h"

namespace skelmir {
namespace {

using test::GuardedBuffer;

struct Point {
    double x, y;
};

// Draws a burst of the given points with the random number steered to n.
void drawBurst(GuardedBuffer& buffer, int level, int n, const std::vector<Point>& points) {
    std::vector<double> xs, ys;
    for (const Point& p : points) xs.push_back(p.x), ys.push_back(p.y);
    ASSERT_TRUE(test::steerRandom(n));
    drawCloudBurst(buffer.pixels(), xs.data(), ys.data(), level, static_cast<int>(points.size()), buffer.width(),
                   buffer.height(), buffer.pitch());
}

std::vector<std::pair<int, int>> litPixels(const GuardedBuffer& buffer) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            if (buffer.at(x, y) != 0) lit.emplace_back(x, y);
    return lit;
}

TEST(CloudBurst, QuietLevelsDrawNothingAndTakeNoRandomNumber) {
    const double xs[4] = {0.0, 0.1, 0.2, 0.3};
    const double ys[4] = {0.0, 0.1, 0.2, 0.3};
    for (int level : {0, 10, 11, 255}) {
        GuardedBuffer buffer(64, 64, 64);
        seedRandom(99);
        const std::uint32_t before = randomState();
        drawCloudBurst(buffer.pixels(), xs, ys, level, 4, 64, 64, 64);
        const int draws = test::drawsBetween(before, randomState());
        if (level <= 10) {
            EXPECT_EQ(draws, 0) << level;
            EXPECT_TRUE(litPixels(buffer).empty()) << level;
        } else {
            EXPECT_EQ(draws, 1) << level;
        }
    }
    // Even with no points to draw the number is taken.
    seedRandom(99);
    const std::uint32_t before = randomState();
    drawCloudBurst(nullptr, xs, ys, 200, 0, 64, 64, 64);
    EXPECT_EQ(test::drawsBetween(before, randomState()), 1);
}

// A point at the cloud's origin lands on (cx, cy): n = 16384 gives cx = 32 for
// width 64; cy follows the level (height 480: the rows the level table gives).
TEST(CloudBurst, ColourDotSizeAndRowFollowTheLevel) {
    struct Case {
        int level;
        std::uint32_t color;
        int radius;
        int row;
    } cases[] = {
        {11, 0xFF002828u, 0, 198}, {39, 0xFF002828u, 0, 179},  {40, 0xFF030428u, 0, 179},  {63, 0xFF070B3Fu, 0, 163},
        {64, 0xFF080C40u, 1, 163}, {127, 0xFF1F2F7Fu, 1, 120}, {128, 0xFF203080u, 2, 120}, {255, 0xFF7FBFFFu, 2, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GuardedBuffer buffer(64, 480, 70);
        drawBurst(buffer, c.level, 16384, {{0.0, 0.0}});
        EXPECT_EQ(burstColor(c.level), c.color);
        const std::uint32_t inner = scaleColor(c.color, 0.5);
        const std::uint32_t outer = scaleColor(c.color, 1.5);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int dx = x > 32 ? x - 32 : 32 - x;
                const int dy = y > c.row ? y - c.row : c.row - y;
                const int d = dx > dy ? dx : dy;
                const std::uint32_t expected = d > c.radius ? 0u : d == 0 ? c.color : d == 1 ? inner : outer;
                ASSERT_EQ(buffer.at(x, y), expected) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(scaleColor(0xFF7FBFFFu, 0.5), 0x4D739Au);
    EXPECT_EQ(scaleColor(0xFF7FBFFFu, 1.5), 0x1C2A38u);
}

// At level 255 the spread factor is exactly 1: X = 0.25 lands a quarter of
// the width from cx, Y = 1 half the height below cy (cy = 5 for height 64).
TEST(CloudBurst, RandomNumberPicksColumnAndMirror) {
    struct Case {
        int n;
        int column;
    } cases[] = {
        {0, 16},      // cx = 0, not mirrored
        {16384, 48},  // cx = 32, even: not mirrored
        {16385, 16},  // cx = 32, odd: mirrored to the left
        {32767, 48},  // cx = width (32767, not 32768), odd: mirrored
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(64, 64, 64);
        drawBurst(buffer, 255, c.n, {{0.25, 1.0}});
        EXPECT_EQ(buffer.at(c.column, 5 + 32), 0xFF7FBFFFu) << c.n;  // the dot centre
        EXPECT_EQ(litPixels(buffer).size(), 25u) << c.n;
    }
}

// Below level 255 coordinates are divided by k = 255 / level, the quotient
// rounded once: at level 13, 255 / k is 12.999999999999998, so column 12,
// where multiplying by level / 255 would give 13. 640 x 480.
TEST(CloudBurst, SpreadDividesByTheLevelFactor) {
    struct Case {
        int level, n;
        Point point;
        int column, row;
    } cases[] = {
        {13, 0, {255.0 / 640, 0.0}, 12, 197},
        {11, 0, {0.5, 0.5}, 13, 203},         // 11/255 of the width, 11/510 of the height
        {11, 16384, {-0.25, 1.0}, 313, 208},  // cx = 320; negative X goes left
        {200, 0, {0.3, 0.7}, 150, 202},
        {254, 0, {0.9, 0.5}, 573, 154},  // k just above 1 still divides
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(640, 480, 640);
        drawBurst(buffer, c.level, c.n, {c.point});
        std::vector<std::pair<int, int>> centres;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (buffer.at(x, y) == burstColor(c.level)) centres.emplace_back(x, y);
        EXPECT_EQ(centres, (std::vector<std::pair<int, int>>{{c.column, c.row}})) << c.level;
    }
}

// Level 255 and n = 0 on 64 x 64: a point (c / 64, (r - 5) / 32) is centred on
// column c, row r.
Point at(int column, int row) { return {column / 64.0, (row - 5) / 32.0}; }

TEST(CloudBurst, MarginAndStopRules) {
    using Centres = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        std::vector<Point> points;
        Centres drawn;
    } cases[] = {
        {"column 3 skipped", {at(3, 20)}, {}},
        {"column 4 drawn", {at(4, 20)}, {{4, 20}}},
        {"column width-4 drawn", {at(60, 20)}, {{60, 20}}},
        {"column width-3 skipped", {at(61, 20)}, {}},
        {"row 3 skipped", {at(20, 3)}, {}},
        {"row 4 drawn", {at(20, 4)}, {{20, 4}}},
        {"row height-4 drawn", {at(20, 60)}, {{20, 60}}},
        {"row height-3 skipped", {at(20, 61)}, {}},
        {"odd points never drawn",
         {at(10, 10), at(20, 20), at(30, 30), at(40, 40), at(50, 50)},
         {{10, 10}, {30, 30}, {50, 50}}},
        {"column width skipped, later points drawn",
         {at(64, 20), at(0, 0), at(20, 20), at(0, 0), at(40, 40)},
         {{20, 20}, {40, 40}}},
        {"column width+1 ends the call", {at(10, 10), at(0, 0), at(65, 20), at(0, 0), at(40, 40)}, {{10, 10}}},
        {"negative row skipped, later points drawn", {at(20, -30), at(0, 0), at(30, 30)}, {{30, 30}}},
        {"negative column skipped, later points drawn", {at(-30, 20), at(0, 0), at(30, 30)}, {{30, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedBuffer buffer(64, 64, 64);
        drawBurst(buffer, 255, 0, c.points);
        Centres centres;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (buffer.at(x, y) == 0xFF7FBFFFu) centres.emplace_back(x, y);
        std::sort(centres.begin(), centres.end());
        Centres expected = c.drawn;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(centres, expected);
        EXPECT_EQ(litPixels(buffer).size(), 25 * expected.size());
    }
}

}  // namespace
}  // namespace skelmir
