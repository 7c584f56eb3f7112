/*
 * Turns short recipes into point clouds and checks them against points worked out another way. A
 * seeded Cloud goes by value into built, which packs the recipe text, runs buildCloud over the two
 * rows and hands the result back for comparison. The first tests look at a single doubling, the
 * later ones at the nine that take 3 points to 3 x 2^9 = 1536. Most coordinates are compared
 * exactly, so reordering the arithmetic can fail a test although the points barely move.
 */
#include "fractal/cloud_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin_state.h"
#include "settings/settings_file.h"

namespace skelmir {
namespace {

// Both rows have their full length, filled with zeros, before a build starts, because buildCloud
// writes through plain pointers and cannot grow them.
struct Cloud {
    std::vector<double> xs = std::vector<double>(kCloudPoints);
    std::vector<double> ys = std::vector<double>(kCloudPoints);
};

Cloud seeded() {
    Cloud cloud;
    for (int i = 0; i < 3; ++i) {
        cloud.xs[i] = kSeedX[i];
        cloud.ys[i] = kSeedY[i];
    }
    return cloud;
}

// Pair i comes from default text i, so recipe character '1' means pairs[0].
struct DefaultPairs {
    MapPair pairs[kMapPairCount] = {};
    DefaultPairs() {
        for (int i = 0; i < kMapPairCount; ++i) parseMapPair(pairs[i], kDefaultMapPairTexts[i]);
    }
};

// Recipe is an array taken by reference, so sizeof covers all of it; a text shorter than
// kRecipeLength leaves zero bytes behind it.
void setRecipe(Recipe& recipe, const char* text) {
    std::memset(recipe, 0, sizeof recipe);
    std::strncpy(recipe, text, kRecipeLength);
}

// The cloud is a copy, so the caller's start points survive the build and can be used again for a
// second one.
Cloud built(const char* recipeText, const MapPair (&pairs)[kMapPairCount], Cloud cloud = seeded()) {
    Recipe recipe;
    setRecipe(recipe, recipeText);
    EXPECT_EQ(buildCloud(cloud.xs.data(), cloud.ys.data(), 3, recipe, pairs), kCloudPoints);
    return cloud;
}

std::string digits12(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

TEST(DoubleCloud, OneLevelOfW1FromTheSeedPoints) {
    const DefaultPairs defaults;
    Cloud cloud = seeded();
    EXPECT_EQ(doubleCloud(cloud.xs.data(), cloud.ys.data(), 3, defaults.pairs[0]), 6);
    // The first three rows are the seed points through the pair's first map, the last three the
    // same points through its second.
    const double expected[6][2] = {{0, 0},         {0.5, 0.14435}, {0.33334051099333334, -0.04810216114289133},
                                   {0.5, 0.14435}, {1, 0},         {0.6666594890066666, -0.048102161142891287}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cloud.xs[i], expected[i][0]) << "point " << i;
        EXPECT_EQ(cloud.ys[i], expected[i][1]) << "point " << i;
    }
}

TEST(DoubleCloud, LastLevelFillsTheRows) {
    const DefaultPairs defaults;
    Cloud cloud = seeded();
    // 768 = 3 x 2^8 is the count before the ninth level, whose doubling gives 1536.
    EXPECT_EQ(doubleCloud(cloud.xs.data(), cloud.ys.data(), 768, defaults.pairs[2]), kCloudPoints);
}

TEST(BuildCloud, TestRecipeOfW1) {
    const DefaultPairs defaults;
    const Cloud cloud = built("111111111", defaults.pairs);
    for (int i = 0; i < kCloudPoints; ++i) {
        ASSERT_GE(cloud.xs[i], 0.0) << i;
        ASSERT_LE(cloud.xs[i], 1.0) << i;
        ASSERT_GE(cloud.ys[i], 0.0) << i;
        ASSERT_LE(cloud.ys[i], 0.14435) << i;
    }
    EXPECT_EQ(cloud.xs[0], 0.0);
    EXPECT_EQ(cloud.ys[0], 0.0);
    EXPECT_EQ(digits12(cloud.xs[1]), "0.00391305454964");
    EXPECT_EQ(digits12(cloud.ys[1]), "0.000727166697007");
    EXPECT_EQ(digits12(cloud.xs[1535]), "0.997623642839");
    EXPECT_EQ(digits12(cloud.ys[1535]), "0.000160181653009");
}

// Point p is s(p mod 3) carried through level L's second map where bit
// L - 1 of p / 3 is set, its first map otherwise; character L - 1 of the
// recipe picks level L's pair.
TEST(BuildCloud, PointOrderFollowsTheRecipeAndTheBitsOfTheIndex) {
    const DefaultPairs defaults;
    const char* recipe = "325456x71";
    const Cloud cloud = built(recipe, defaults.pairs);
    // Point 10, for example, starts from seed 10 % 3 = 1; 10 / 3 = 3 has bits 0 and 1 set, so
    // levels 1 and 2 use the second map and levels 3 to 9 the first.
    for (int p = 0; p < kCloudPoints; ++p) {
        double x = kSeedX[p % 3];
        double y = kSeedY[p % 3];
        for (int level = 1; level <= 9; ++level) {
            const char choice = recipe[level - 1];
            const MapPair& pair = defaults.pairs[choice >= '1' && choice <= '6' ? choice - '1' : 6];
            applyMap(x, y, ((p / 3) >> (level - 1)) & 1 ? pair.second : pair.first);
        }
        ASSERT_EQ(cloud.xs[p], x) << "point " << p;
        ASSERT_EQ(cloud.ys[p], y) << "point " << p;
    }
}

TEST(BuildCloud, EveryOtherCharacterChoosesW7) {
    const DefaultPairs defaults;
    const Cloud reference = built("777777777", defaults.pairs);
    const Cloud w6 = built("666666666", defaults.pairs);
    ASSERT_NE(reference.xs, w6.xs);  // W7 differs from W6, so the comparisons below can fail
    // The third recipe is two literals because a hex escape swallows the hex digits after it: the
    // zeros would otherwise become part of \xff.
    for (const char* recipe : {"000000000", "abcdefghi",
                               "89 \x80\xff"
                               "0000",
                               ""}) {
        const Cloud cloud = built(recipe, defaults.pairs);
        EXPECT_EQ(cloud.xs, reference.xs) << '"' << recipe << '"';
        EXPECT_EQ(cloud.ys, reference.ys) << '"' << recipe << '"';
    }
}

TEST(BuildCloud, PointComesFromStartPointPModThree) {
    const DefaultPairs defaults;
    for (const char* recipe : {"331333133", "565626565", "222212222", "444212333", "325456765"}) {
        // With three equal start points, the points 3j to 3j + 2 go through the same maps and must
        // agree to the last bit.
        Cloud start;
        for (int i = 0; i < 3; ++i) {
            start.xs[i] = 0.3;
            start.ys[i] = -0.7;
        }
        const Cloud cloud = built(recipe, defaults.pairs, start);
        for (int j = 0; j < kCloudPoints / 3; ++j) {
            ASSERT_EQ(cloud.xs[3 * j], cloud.xs[3 * j + 1]) << recipe << " j " << j;
            ASSERT_EQ(cloud.xs[3 * j], cloud.xs[3 * j + 2]) << recipe << " j " << j;
            ASSERT_EQ(cloud.ys[3 * j], cloud.ys[3 * j + 1]) << recipe << " j " << j;
            ASSERT_EQ(cloud.ys[3 * j], cloud.ys[3 * j + 2]) << recipe << " j " << j;
        }
    }
}

// A build starts from whatever stands at positions 0 to 2.
TEST(BuildCloud, SecondBuildStartsFromTheFirstBuildsPoints) {
    const DefaultPairs defaults;
    for (const char* recipe : {"331333133", "565626565", "222212222", "444212333", "325456765", "111111111"}) {
        const Cloud first = built(recipe, defaults.pairs);
        const Cloud second = built(recipe, defaults.pairs, first);
        EXPECT_NE(second.xs, first.xs) << recipe;
        // Takes over just the first three points and leaves zeros after them, so equal results
        // show that the old points from position 3 on have no influence.
        Cloud restart = seeded();
        for (int i = 0; i < 3; ++i) {
            restart.xs[i] = first.xs[i];
            restart.ys[i] = first.ys[i];
        }
        const Cloud expected = built(recipe, defaults.pairs, restart);
        EXPECT_EQ(second.xs, expected.xs) << recipe;
        EXPECT_EQ(second.ys, expected.ys) << recipe;
    }
}

}  // namespace
}  // namespace skelmir
