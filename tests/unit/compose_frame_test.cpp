/*
 * Checks how one audio frame becomes a list of bursts and flares, and that the real drawing
 * follows that list. The FrameWalk tests send walkFrame into a recording sink and compare the
 * calls, so they need no pixels; the ComposeFrame tests draw into guarded buffers. Spin, lift and
 * tilt live in PluginState and carry over from frame to frame, so a test sets them before the walk
 * and reads them after it. Random numbers come from one shared generator, which the drawing tests
 * seed before they draw.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "render/cloud_burst.h"
#include "render/compose_frame.h"
#include "render/flare.h"
#include "render/frame_walk.h"
#include "render_test_support.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace skelmir {
namespace {

using test::DrawCall;
using test::filledAudio;

std::unique_ptr<PluginState> initializedState() {
    auto state = test::freshState();
    initialize(*state, 1);
    return state;
}

// The walk changes the state it is given: afterwards spinAngle, beatLift and flareTilt hold the
// values left for the next frame. A test that needs the old values must copy the state first.
std::vector<DrawCall> recordFrame(PluginState& state, int width, int height, const AudioFrame& audio) {
    test::RecordingSink sink{state, {}};
    walkFrame(state, width, height, audio, sink);
    return sink.calls;
}

// Bursts leave the position, angles and colour at 0, so that whole calls can be compared with ==;
// their colour follows from the level.
DrawCall burstCall(int cloud, int level) { return {false, cloud, 0, 0, 0, 0, level, 0}; }
DrawCall flareCall(int cloud, int x, int y, int angle, int tilt, int level, std::uint32_t color) {
    return {true, cloud, x, y, angle, tilt, level, color};
}

// Spectrum whose eight burst levels sum to levelSum (bins above 7 silent).
AudioFrame burstSum(int levelSum) {
    AudioFrame audio = filledAudio(0);
    // Fills bin after bin up to 255: a sum of 640 becomes 255, 255, 130 and five zeros. Eight bins
    // hold at most 2040, the largest sum the tests ask for.
    for (int i = 0; i < 8 && levelSum > 0; ++i) {
        const int level = levelSum > 255 ? 255 : levelSum;
        audio.spectrum[0][i] = static_cast<std::uint8_t>(level);
        levelSum -= level;
    }
    return audio;
}

int capped(int v) { return v > 255 ? 255 : v; }

TEST(FrameWalk, BandLayoutCloudsAndCallOrder) {
    AudioFrame audio = filledAudio(0);
    for (int i = 0; i < 256; ++i) {
        audio.spectrum[0][i] = static_cast<std::uint8_t>(i % 5);
        audio.spectrum[1][i] = static_cast<std::uint8_t>((3 * i) % 7);
    }
    // Array 0 or 1 sums that spectrum row alone; 2 sums both.
    auto sumOf = [&](int array, int from, int to) {
        int sum = 0;
        for (int i = from; i < to; ++i) {
            if (array != 1) sum += audio.spectrum[0][i];
            if (array != 0) sum += audio.spectrum[1][i];
        }
        return sum;
    };
    // Levels 0, 4, 8, 5, 9, 1, 5, 2: sum 34, so the spin turns by 1 to 1.
    std::vector<DrawCall> expected;
    for (int i = 0; i < 8; ++i) expected.push_back(burstCall(i % 5, sumOf(2, i, i + 1)));
    const int fixedEdges[] = {8, 13, 21, 34, 54};
    for (int n = 0; n < 4; ++n) {
        const int u = sumOf(2, fixedEdges[n], fixedEdges[n + 1]);
        // The expected fixed flares use u uncapped, so the chosen spectrum must keep these bands
        // within 255.
        ASSERT_LE(u, 255);
        expected.push_back(flareCall(n, 320, 137, 90, 90, u, fixedFlareColor(u)));
    }
    const int orbitEdges[] = {54, 86, 137, 218};
    for (int n = 0; n < 3; ++n) {
        // The first pair also gathers 54..63 of both arrays.
        const int both = n == 0 ? sumOf(2, 54, 64) : 0;
        const int from = n == 0 ? 64 : orbitEdges[n];
        const int a = capped(both + sumOf(0, from, orbitEdges[n + 1]));
        const int b = capped(both + sumOf(1, from, orbitEdges[n + 1]));
        // The cloud number carries on from the four fixed bands, so the pairs use clouds 4, 0 and
        // 1. Both flares of a pair share a cloud and differ by 180 in tilt.
        expected.push_back(flareCall((n + 4) % 5, 138, 275, 90, 1, a, orbitColorA(a)));
        expected.push_back(flareCall((n + 4) % 5, 501, 272, 90, 181, b, orbitColorB(b)));
    }
    auto state = initializedState();
    EXPECT_EQ(recordFrame(*state, 640, 480, audio), expected);
    EXPECT_EQ(state->spinAngle, 1);
    EXPECT_EQ(state->flareTilt, 181);
}

TEST(FrameWalk, LevelColours) {
    struct Case {
        int v;
        std::uint32_t fixed, a, b;
    } cases[] = {
        {0, 0xFF000000u, 0xFF000000u, 0xFF000000u},   {11, 0xFF000B0Bu, 0xFF0B0B00u, 0xFF0B000Bu},
        {40, 0xFF042828u, 0xFF282804u, 0xFF280428u},  {128, 0xFF308080u, 0xFF808030u, 0xFF803080u},
        {255, 0xFFBFFFFFu, 0xFFFFFFBFu, 0xFFFFBFFFu},
    };
    // One channel lags behind the other two: red for the fixed flares, blue for A, green for B. It
    // is 4 at level 40, 48 at 128 and 191 at 255.
    for (const Case& c : cases) {
        EXPECT_EQ(fixedFlareColor(c.v), c.fixed) << c.v;
        EXPECT_EQ(orbitColorA(c.v), c.a) << c.v;
        EXPECT_EQ(orbitColorB(c.v), c.b) << c.v;
    }
    struct Shift {
        std::int32_t spin;
        std::uint32_t color;
    } shifts[] = {{0, 0xFFBFFFBFu},   {1, 0xFF7FFF7Eu},  {2, 0xFEFFFEFCu},        {7, 0xDFFFDF80u},  {8, 0xBFFFBF00u},
                  {16, 0xFFBF0000u},  {23, 0xDF800000u}, {24, 0xBF000000u},       {31, 0x80000000u}, {32, 0xFFBFFFBFu},
                  {-25, 0xDFFFDF80u}, {-1, 0x80000000u}, {INT32_MIN, 0xFFBFFFBFu}};
    // The colour is 0xFFBFFFBF shifted left by the low five bits of the spin. Spin 32 therefore
    // gives the unshifted colour again, and -25 shifts by 7.
    for (const Shift& s : shifts) EXPECT_EQ(loudBandColor(s.spin), s.color) << s.spin;
}

TEST(FrameWalk, BandSumAbove512IsALoudBand) {
    struct Case {
        int sum;
        int spinBefore;
        DrawCall first;
    } cases[] = {
        {512, 0, flareCall(0, 320, 137, 90, 90, 255, 0xFFBFFFFFu)},
        {513, 0, flareCall(0, 320, 137, 270, 270, 255, 0xFFBFFFBFu)},
        {513, -25, flareCall(0, 320, 137, 270, 270, 255, 0xDFFFDF80u)},  // last frame's spin
    };
    for (const Case& c : cases) {
        AudioFrame audio = filledAudio(0);
        audio.spectrum[0][8] = 255;
        audio.spectrum[1][9] = 255;
        // Two bins of 255 make 510, so this one adds 2 or 3 to reach 512 or 513. The sum is judged
        // before it is capped: both cases are drawn at level 255, but 513 changes angle, tilt and
        // colour.
        audio.spectrum[0][12] = static_cast<std::uint8_t>(c.sum - 510);
        auto state = initializedState();
        state->spinAngle = c.spinBefore;
        const auto calls = recordFrame(*state, 640, 480, audio);
        ASSERT_EQ(calls.size(), 18u);
        EXPECT_EQ(calls[8], c.first) << c.sum;
    }
}

// The turn D is the sum of the eight burst levels divided by 64, rounded down and at least 1; from
// 26 on it is subtracted. For example, 1664 / 64 = 26 gives spin -26 and a lift of 26 x 480 / 60 =
// 208, which the decay of the same frame lowers to 207.
TEST(FrameWalk, SpinAndLift) {
    struct Case {
        int levelSum;
        int spinBefore, liftBefore;
        int spinAfter, liftAfter;  // lift after the frame's decay
    } cases[] = {
        {0, 0, 0, 1, 0},          // D = 1 at the least
        {0, 0, 5, 1, 4},          // decays by one
        {1151, 0, 0, 17, 0},      // D = 17: no lift
        {1152, 0, 0, 18, 143},    // D = 18: lift (18 x 480) / 60 = 144
        {1152, 0, 200, 18, 199},  // a higher lift stays
        {1663, 0, 0, 25, 199},    // D = 25 still turns forward
        {1664, 0, 0, -26, 207},   // D = 26 turns backward
        {2040, 0, 0, -31, 247},
        {640, 350, 0, 360, 0},                                 // 360 stays
        {704, 350, 0, 1, 0},                                   // 361 loses a turn
        {1920, 5, 0, -25, 239},                                // no correction at the low end
        {2040, INT32_MIN + 10, 0, INT32_MAX - 20 - 360, 247},  // wraps, then loses a turn
    };
    for (const Case& c : cases) {
        auto state = initializedState();
        state->spinAngle = c.spinBefore;
        state->beatLift = c.liftBefore;
        recordFrame(*state, 640, 480, burstSum(c.levelSum));
        EXPECT_EQ(state->spinAngle, c.spinAfter) << c.levelSum << " from " << c.spinBefore;
        EXPECT_EQ(state->beatLift, c.liftAfter) << c.levelSum << " from " << c.liftBefore;
    }
}

// The pair runs on an ellipse around (320, 274), 182 wide and 60 high to each side, less the lift.
// At spin 1, 320 - 182 x cos 1 = 138.03 and 274 + 60 x sin 1 = 275.05 give (138, 275); the
// opposite point, (501.97, 272.95), is cut to (501, 272).
TEST(FrameWalk, OrbitPositionsAt640x480) {
    struct Case {
        int spinBefore, lift;  // silent frames turn by 1
        int x1, y1, x2, y2;
    } cases[] = {
        {-1, 0, 138, 274, 502, 274},     // spin 0
        {89, 0, 320, 334, 320, 214},     // spin 90
        {0, 0, 138, 275, 501, 272},      // spin 1
        {0, 248, 138, 27, 501, 24},      // the lift before its decay
        {0, 400, 138, -124, 501, -127},  // negative rows truncate toward zero
    };
    for (const Case& c : cases) {
        auto state = initializedState();
        state->spinAngle = c.spinBefore;
        state->beatLift = c.lift;
        const auto calls = recordFrame(*state, 640, 480, filledAudio(0));
        ASSERT_EQ(calls.size(), 18u);
        // The fixed flares keep their place whatever the spin and lift are.
        for (int k = 8; k < 12; ++k) {
            EXPECT_EQ(calls[k].centerX, 320);
            EXPECT_EQ(calls[k].centerY, 137);
        }
        for (int k = 12; k < 18; k += 2) {
            EXPECT_EQ(calls[k].centerX, c.x1) << c.spinBefore << "/" << c.lift;
            EXPECT_EQ(calls[k].centerY, c.y1) << c.spinBefore << "/" << c.lift;
            EXPECT_EQ(calls[k + 1].centerX, c.x2) << c.spinBefore << "/" << c.lift;
            EXPECT_EQ(calls[k + 1].centerY, c.y2) << c.spinBefore << "/" << c.lift;
        }
    }
}

TEST(FrameWalk, FullScaleFrame) {
    auto state = initializedState();
    const auto calls = recordFrame(*state, 640, 480, filledAudio(255));
    std::vector<DrawCall> expected;
    // Both spectrum rows add up to 510 in each bin, and the level is capped at 255. The turn is
    // then 8 x 255 / 64 = 31, taken backward.
    for (int i = 0; i < 8; ++i) expected.push_back(burstCall(i % 5, 255));
    for (int n = 0; n < 4; ++n) {
        // The loud colour is unshifted because it uses the spin from before this frame's turn,
        // which is 0.
        expected.push_back(flareCall(n, 320, 137, 270, 270, 255, 0xFFBFFFBFu));
    }
    // Spin -31 with the lift 248: cos 31 = 0.8572, sin 31 = 0.5150, so
    // (trunc(320 - 156.004), trunc(274 - 30.902 - 248)) and the opposite point.
    for (int n = 0; n < 3; ++n) {
        expected.push_back(flareCall((n + 4) % 5, 163, -4, 90, -31, 255, 0xFFFFFFBFu));
        expected.push_back(flareCall((n + 4) % 5, 476, 56, 90, 149, 255, 0xFFFFBFFFu));
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(state->spinAngle, -31);
    EXPECT_EQ(state->beatLift, 247);
}

TEST(FrameWalk, SpinRunsNegativeOverManyLoudFrames) {
    auto state = initializedState();
    // Before frame n the spin is -31n, whose low five bits are n, so each frame shifts the colour
    // one bit further.
    const std::uint32_t loudColors[] = {0xFFBFFFBFu, 0xFF7FFF7Eu, 0xFEFFFEFCu, 0xFDFFFDF8u, 0xFBFFFBF0u};
    for (int frame = 0; frame < 5; ++frame) {
        const auto calls = recordFrame(*state, 640, 480, filledAudio(255));
        EXPECT_EQ(calls[8].color, loudColors[frame]) << frame;
        EXPECT_EQ(state->spinAngle, -31 * (frame + 1));
        // Each loud frame raises the lift to 248 again before the decay, so it does not add up
        // over frames.
        EXPECT_EQ(state->beatLift, 247);
        EXPECT_EQ(calls[12].tilt, -31 * (frame + 1));
        EXPECT_EQ(calls[13].tilt, -31 * (frame + 1) + 180);
    }
    // Quiet frames now turn it forward again by one degree each.
    recordFrame(*state, 640, 480, filledAudio(0));
    EXPECT_EQ(state->spinAngle, -154);
    EXPECT_EQ(state->beatLift, 246);
}

TEST(FrameWalk, BinsFrom218AndElement255ChangeNothing) {
    std::mt19937 rng(42);
    for (int trial = 0; trial < 20; ++trial) {
        // Fills the whole struct with random bytes, so the fields outside the spectrum are covered
        // as well.
        AudioFrame audio;
        for (auto& byte : reinterpret_cast<std::uint8_t(&)[sizeof audio]>(audio))
            byte = static_cast<std::uint8_t>(rng());
        AudioFrame changed = audio;
        for (int i = 218; i < 256; ++i) {
            changed.spectrum[0][i] = static_cast<std::uint8_t>(rng());
            changed.spectrum[1][i] = static_cast<std::uint8_t>(rng());
        }
        // The XOR alters each of the first 1028 bytes for certain, where a new random byte could
        // repeat the old one. Equal calls then show that the walk's result does not depend on
        // them.
        for (int i = 0; i < 1028; ++i) reinterpret_cast<std::uint8_t*>(&changed)[i] ^= 0x5A;
        auto first = initializedState();
        auto second = initializedState();
        first->spinAngle = second->spinAngle = trial * 37 - 300;
        EXPECT_EQ(recordFrame(*first, 320, 240, audio), recordFrame(*second, 320, 240, changed));
        EXPECT_EQ(first->spinAngle, second->spinAngle);
        EXPECT_EQ(first->beatLift, second->beatLift);
    }
}

// Before initialize bandStep is 0: every bin from 8 on closes its band.
TEST(FrameWalk, ZeroBandStepClosesEveryBin) {
    AudioFrame audio = filledAudio(0);
    for (int i = 0; i < 256; ++i) {
        audio.spectrum[0][i] = static_cast<std::uint8_t>(i);
        audio.spectrum[1][i] = static_cast<std::uint8_t>(255 - i);
    }
    auto state = test::freshState();
    const auto calls = recordFrame(*state, 640, 480, audio);
    // After the 8 bursts, bins 8 to 63 close one fixed band each (56 calls) and bins 64 to 254 one
    // pair each (191 x 2 calls).
    ASSERT_EQ(calls.size(), 8u + 56u + 2u * 191u);
    // Bin 8 closes the empty band before it; then bin i closes at i + 1.
    EXPECT_EQ(calls[8].level, 0);
    // The empty band took cloud 0, so the band of bin 8 has cloud 1, hence i - 7.
    for (int i = 8; i < 63; ++i) {
        const DrawCall& c = calls[9 + (i - 8)];
        EXPECT_EQ(c.level, 255) << i;  // i + 255 - i, above 255 after capping
        EXPECT_EQ(c.cloud, (i - 7) % 5) << i;
    }
    // Bin 64 closes the band of bin 63, both arrays together.
    EXPECT_EQ(calls[64].level, 255);
    EXPECT_EQ(calls[65].level, 255);
    // Stops at 253: that band closes at bin 254, the last one walked, and the band opened there is
    // not drawn.
    for (int i = 64; i < 254; ++i) {
        const DrawCall& a = calls[66 + 2 * (i - 64)];
        const DrawCall& b = calls[67 + 2 * (i - 64)];
        EXPECT_EQ(a.level, i) << i;
        EXPECT_EQ(b.level, 255 - i) << i;
        EXPECT_EQ(a.cloud, (i - 7) % 5) << i;
    }
}

// composeFrame draws exactly the walk's calls with the drawing operations.
TEST(ComposeFrame, DrawsTheWalksCallsInOrder) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 4; ++trial) {
        auto state = initializedState();
        loadSettings(*state, kPluginName, "/nonexistent/path.ini");
        state->spinAngle = trial * 100 - 150;
        state->beatLift = trial * 30;
        AudioFrame audio;
        const unsigned top = trial == 3 ? 256 : 90;  // the last trial has loud bands
        for (auto& row : audio.spectrum)
            for (auto& v : row) v = static_cast<std::uint8_t>(rng() % top);
        const int width = 200 + trial * 50, height = 150 + trial * 40, pitch = width + 3;

        // Both copies must be made before composeFrame runs, since it moves the spin and the lift
        // that the walk starts from.
        auto replayState = std::make_unique<PluginState>(*state);
        auto recordState = std::make_unique<PluginState>(*state);
        const auto calls = recordFrame(*recordState, width, height, audio);

        test::GuardedBuffer composed(width, height, pitch, 0x01000000u);
        test::GuardedBuffer replayed(width, height, pitch, 0x01000000u);
        seedRandom(1000 + trial);
        composeFrame(*state, composed.pixels(), width, height, pitch, &audio);
        // The same seed again, so each burst and flare of the replay takes the same random numbers
        // as in the composed frame. This holds only while the calls come in the same order.
        seedRandom(1000 + trial);
        for (const DrawCall& c : calls) {
            const double* xs = replayState->cloudX[c.cloud];
            const double* ys = replayState->cloudY[c.cloud];
            if (!c.isFlare) {
                drawCloudBurst(replayed.pixels(), xs, ys, c.level, 1536, width, height, pitch);
            } else {
                // drawFlare takes the tilt from the state, not as an argument, so the recorded one
                // is put back before each flare; the two of a pair need different values.
                replayState->flareTilt = c.tilt;
                drawFlare(*replayState, replayed.pixels(), xs, ys, c.centerX, c.centerY, c.angle, c.level, 1536,
                          c.color, width, height, pitch);
            }
        }
        EXPECT_EQ(test::hashPixels(composed.pixels(), composed.pixelCount()),
                  test::hashPixels(replayed.pixels(), replayed.pixelCount()))
            << trial;
        EXPECT_EQ(state->spinAngle, recordState->spinAngle);
        EXPECT_EQ(state->beatLift, recordState->beatLift);
        EXPECT_EQ(state->flareTilt, recordState->flareTilt);
    }
}

TEST(ComposeFrame, RandomDrawsPerFrame) {
    // Mixed: bursts 0, 10, 11, 255, 5, 200, 10, 40 (four drawn); fixed bands
    // 10, 11, 600, 0 (two drawn); pairs (10, 11), (300, 0), (11, 255) (four
    // drawn); bins 218..254 loud but unused.
    AudioFrame mixed = filledAudio(0);
    // A burst above level 10 takes one random number and a flare above level 10 takes two; quieter
    // ones take none.
    const int bursts[8] = {0, 10, 11, 255, 5, 200, 10, 40};
    for (int i = 0; i < 8; ++i) mixed.spectrum[0][i] = static_cast<std::uint8_t>(bursts[i]);
    mixed.spectrum[1][8] = 10;
    mixed.spectrum[0][13] = 11;
    // 255 + 255 + 90 = 600 makes the third fixed band a loud one, which still takes two numbers.
    mixed.spectrum[0][21] = 255, mixed.spectrum[1][22] = 255, mixed.spectrum[0][33] = 90;
    // Bin 60 counts for both flares of the first pair: with bin 64 it makes 5 + 5 = 10 for the
    // first, which stays quiet, and with bin 85 it makes 5 + 6 = 11 for the second, which draws.
    mixed.spectrum[1][60] = 5;
    mixed.spectrum[0][64] = 5;
    mixed.spectrum[1][85] = 6;
    mixed.spectrum[0][86] = 150, mixed.spectrum[0][136] = 150;
    mixed.spectrum[0][137] = 11;
    mixed.spectrum[1][200] = 255;
    // If these bins were gathered into a band, the extra flares would raise the number of draws.
    for (int i = 218; i < 256; ++i) mixed.spectrum[0][i] = mixed.spectrum[1][i] = 255;

    struct Case {
        const char* what;
        AudioFrame audio;
        int draws;
    } cases[] = {
        {"silent", filledAudio(0), 0},
        {"full scale", filledAudio(255), 8 + 2 * 10},
        {"mixed", mixed, 4 + 2 * 6},
    };
    for (const Case& c : cases) {
        auto state = initializedState();
        loadSettings(*state, kPluginName, "/nonexistent/path.ini");
        test::GuardedBuffer buffer(320, 240, 320);
        seedRandom(2024);
        const std::uint32_t before = randomState();
        composeFrame(*state, buffer.pixels(), 320, 240, 320, &c.audio);
        EXPECT_EQ(test::drawsBetween(before, randomState()), c.draws) << c.what;
    }
}

TEST(ComposeFrame, SilentFrameDrawsNothing) {
    auto state = initializedState();
    loadSettings(*state, kPluginName, "/nonexistent/path.ini");
    state->beatLift = 3;
    test::GuardedBuffer buffer(64, 48, 70, 0x12345678u);
    const AudioFrame silent = filledAudio(0);
    composeFrame(*state, buffer.pixels(), 64, 48, 70, &silent);
    // The frame is drawn over what the buffer already holds, without clearing it, so the whole
    // pattern must survive, including the 6 extra pixels of each row.
    for (std::size_t i = 0; i < buffer.pixelCount(); ++i) {
        ASSERT_EQ(buffer.pixels()[i], 0x12345678u) << i;
    }
    // Spin and lift move on even when nothing is drawn.
    EXPECT_EQ(state->spinAngle, 1);
    EXPECT_EQ(state->beatLift, 2);
}

}  // namespace
}  // namespace skelmir
