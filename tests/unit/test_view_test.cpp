#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/plugin_state.h"
#include "render/test_view.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

constexpr std::uint32_t kBackground = 0x00123456u;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A cloud whose points are all off the picture (NaN converts to INT_MIN),
// with a few chosen points put in front.
struct Cloud {
    std::vector<double> xs = std::vector<double>(kCloudPoints, kNaN);
    std::vector<double> ys = std::vector<double>(kCloudPoints, kNaN);
    void set(int i, double x, double y) {
        xs[i] = x;
        ys[i] = y;
    }
};

struct Picture {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
    Picture(int w, int h, int p) : width(w), height(h), pitch(p), pixels(p * h, kBackground) {}
    std::uint32_t at(int x, int y) const { return pixels[x + y * pitch]; }
    void draw(const Cloud& c) { drawTestView(pixels.data(), c.xs.data(), c.ys.data(), width, height, pitch); }
};

struct SeedCase {
    int width, height;
    int axisRow, axisColumn;
    int point2Column, point2Row;  // where seed point 2 lands
};

class TestViewSeeds : public ::testing::TestWithParam<SeedCase> {};

TEST_P(TestViewSeeds, AxesAndSeedPointsLandWhereExpected) {
    const SeedCase c = GetParam();
    Cloud cloud;
    for (int i = 0; i < 3; ++i) cloud.set(i, kSeedX[i], kSeedY[i]);
    Picture picture(c.width, c.height, c.width + 3);
    picture.draw(cloud);

    for (int x = 0; x < c.width; ++x) {
        if (x == c.axisColumn || x == c.axisColumn + (c.width * 8) / 10) continue;
        EXPECT_EQ(picture.at(x, c.axisRow), kTestAxisColor) << "row axis at column " << x;
    }
    for (int y = 0; y < c.height; ++y) {
        if (y == c.axisRow || y == c.point2Row) continue;
        EXPECT_EQ(picture.at(c.axisColumn, y), kTestAxisColor) << "column axis at row " << y;
    }
    // (0, 0) sits on the crossing; (1, 0) eight tenths of the width to the right.
    EXPECT_EQ(picture.at(c.axisColumn, c.axisRow), kTestPointColor);
    EXPECT_EQ(picture.at(c.axisColumn + (c.width * 8) / 10, c.axisRow), kTestPointColor);
    EXPECT_EQ(picture.at(c.point2Column, c.point2Row), kTestPointColor);
    // Everything else keeps what the host left, padding included.
    int untouched = 0;
    for (std::uint32_t p : picture.pixels) untouched += p == kBackground;
    EXPECT_EQ(untouched, picture.pitch * c.height - (c.width + c.height - 1) - 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TestViewSeeds,
                         ::testing::Values(SeedCase{640, 480, 240, 64, 320, 55}, SeedCase{320, 240, 120, 32, 160, 27}));

TEST(TestView, EdgesOfTheBufferAreSkippedOrDrawnExactly) {
    // 100 x 50: ox = 10, oy = 25. col = trunc(10 + 80 X), row = trunc(25 - 100 Y).
    Cloud cloud;
    cloud.set(0, 90.0 / 80.0, 0.10);   // column 100 = width: skipped
    cloud.set(1, 89.0 / 80.0, 0.10);   // column 99 = width - 1: drawn
    cloud.set(2, 0.10, -0.25);         // row 50 = height: skipped
    cloud.set(3, 0.20, -0.24);         // column 26, row 49 = height - 1: drawn
    cloud.set(4, -10.0 / 80.0, 0.05);  // column 0: never drawn by a point
    cloud.set(5, 0.30, 0.25);          // row 0: never drawn by a point
    cloud.set(6, 0.40, 0.255);         // row trunc(-0.5) = 0: skipped
    cloud.set(7, 0.50, 0.60);          // row -35: skipped, and later points still drawn
    cloud.set(8, 0.60, 0.05);          // drawn
    Picture picture(100, 50, 100);
    picture.draw(cloud);

    EXPECT_EQ(picture.at(99, 15), kTestPointColor);
    EXPECT_EQ(picture.at(26, 49), kTestPointColor);
    EXPECT_EQ(picture.at(58, 20), kTestPointColor);
    EXPECT_EQ(picture.at(0, 20), kBackground);
    EXPECT_EQ(picture.at(34, 0), kBackground);
    EXPECT_EQ(picture.at(42, 0), kBackground);
    int points = 0;
    for (std::uint32_t p : picture.pixels) points += p == kTestPointColor;
    EXPECT_EQ(points, 3);
}

TEST(TestView, NarrowBufferPutsTheAxisOnColumnZeroAndHidesXZero) {
    Cloud cloud;
    cloud.set(0, 0.0, 0.0);
    Picture picture(9, 20, 9);
    picture.draw(cloud);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(picture.at(0, y), kTestAxisColor);
    EXPECT_EQ(picture.at(1, 10), kTestAxisColor);
}

TEST(TestView, SecondCallChangesNothing) {
    Cloud cloud;
    for (int i = 0; i < kCloudPoints; ++i) cloud.set(i, (i % 97) / 97.0, (i % 13) / 130.0);
    Picture picture(123, 77, 130);
    picture.draw(cloud);
    const auto once = picture.pixels;
    picture.draw(cloud);
    EXPECT_EQ(picture.pixels, once);
}

}  // namespace
}  // namespace skelmir
