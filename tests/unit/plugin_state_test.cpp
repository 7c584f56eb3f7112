/*
 * Checks how a plugin state is initialized, how the random sequence runs and which view a state
 * selects for rendering. initialize writes the starting values and also seeds the calling thread's
 * random generator, so the tests look at that generator through nextRandom and randomState right
 * after it. The generator outlives a single test, which is why each test that depends on it seeds
 * it first, directly or through initialize.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "render/test_view.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

std::vector<int> draws(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(nextRandom());
    return out;
}

TEST(Initialize, WritesSeedsResetsAnimationAndSetsBandStep) {
    auto state = test::freshState();
    state->spinAngle = 77;
    state->beatLift = 12;
    // flareTilt and cloud point 7 get values that initialize must leave alone, unlike the two
    // fields above.
    state->flareTilt = 123;
    state->cloudX[2][7] = 4.0;
    initialize(*state, 1000);

    for (int k = 0; k < kCloudCount; ++k) {
        EXPECT_EQ(state->cloudX[k][0], 0.0);
        EXPECT_EQ(state->cloudY[k][0], 0.0);
        EXPECT_EQ(state->cloudX[k][1], 1.0);
        EXPECT_EQ(state->cloudY[k][1], 0.0);
        EXPECT_EQ(state->cloudX[k][2], 0.5);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(state->cloudY[k][2]), 0x3FD279A744357261ull);
    }
    EXPECT_EQ(state->cloudX[2][7], 4.0) << "points 3..1535 are not initialize's";
    EXPECT_EQ(state->spinAngle, 0);
    EXPECT_EQ(state->beatLift, 0);
    EXPECT_EQ(state->flareTilt, 123);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(state->bandStep), 0x3FDD8DABFCDA8510ull);
    EXPECT_EQ(randomState(), 1000u);
}

TEST(Initialize, SameSecondGivesSameSequence) {
    auto state = test::freshState();
    initialize(*state, 1766000000u);
    const auto first = draws(8);
    initialize(*state, 1766000000u);
    EXPECT_EQ(draws(8), first);
    initialize(*state, 1766000001u);
    EXPECT_NE(draws(8), first);
}

TEST(Random, LinearCongruentialSequenceFromOne) {
    // From seed 1 the state becomes 214013 + 2531011 = 2745024, and shifting that right by 16
    // gives the first result, 41.
    seedRandom(1);
    // state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
    EXPECT_EQ(draws(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Random, EveryThreadStartsAtOne) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the web build has no threads";
#endif
    seedRandom(99);
    std::uint32_t other = 0;
    // The join comes before other is read, so the thread's write is finished and visible here.
    std::thread([&] { other = randomState(); }).join();
    EXPECT_EQ(other, 1u);
    EXPECT_EQ(randomState(), 99u);
}

struct ModeCase {
    const char* testMode;
    bool testView;
};

class RenderChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RenderChoice, OnlyAFirstCharacterOneSelectsTheTestView) {
    auto state = test::freshState();
    initialize(*state, 5);
    std::strncpy(state->testMode, GetParam().testMode, sizeof state->testMode - 1);
    state->spinAngle = 40;
    state->beatLift = 3;
    const std::uint32_t seedBefore = randomState();

    // The pitch is wider than the picture, so the row offset below must use it: row 24 starts at
    // pixel 24 * 70 = 1680.
    constexpr int width = 64, height = 48, pitch = 70;
    std::vector<std::uint32_t> pixels(pitch * height, 0);
    AudioFrame audio{};
    EXPECT_EQ(render(*state, pixels.data(), width, height, pitch, &audio), 1);

    const bool axisDrawn = pixels[0 + (height / 2) * pitch] == kTestAxisColor;
    EXPECT_EQ(axisDrawn, GetParam().testView);
    // The test view must leave the animation and the random state as they were; for the other
    // modes the missing axis is the whole check.
    if (GetParam().testView) {
        EXPECT_EQ(state->spinAngle, 40);
        EXPECT_EQ(state->beatLift, 3);
        EXPECT_EQ(randomState(), seedBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderChoice,
                         ::testing::Values(ModeCase{"1", true}, ModeCase{"", false}, ModeCase{"0", false},
                                           ModeCase{"y", false}, ModeCase{"2", false}));

}  // namespace
}  // namespace skelmir
