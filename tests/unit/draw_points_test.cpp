/*
 * Checks that thinning a cloud to the first copy of each point changes nothing in the picture. The
 * first tests call keepFirstCopies directly and compare its output bit by bit. The later ones run
 * two copies of one state side by side: render draws from the kept lists, while walkFrame drives a
 * sink that draws the whole clouds. Both sides are seeded alike before each frame, so pixels, the
 * next random number and the spin angle can be compared exactly. The last test changes the clouds
 * by loading and initializing, to show that the kept lists follow them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_state.h"
#include "render/cloud_burst.h"
#include "render/draw_points.h"
#include "render/flare.h"
#include "render/frame_walk.h"
#include "render_test_support.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace skelmir {
namespace {

struct Point {
    double x, y;
};

std::vector<Point> kept(const std::vector<Point>& points, int step) {
    std::vector<double> xs, ys;
    for (const Point& p : points) xs.push_back(p.x), ys.push_back(p.y);
    // No test point has X -7, so an output slot still holding -7 was not written.
    std::vector<double> outX(points.size(), -7.0), outY(points.size(), -7.0);
    const int count =
        keepFirstCopies(xs.data(), ys.data(), static_cast<int>(points.size()), step, outX.data(), outY.data());
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) out.push_back({outX[i], outY[i]});
    for (std::size_t i = static_cast<std::size_t>(count); i < points.size(); ++i)
        EXPECT_EQ(outX[i], -7.0) << "written past the kept points";
    return out;
}

// Plain == would not do here: it calls -0 and +0 equal and a NaN unequal to itself, while the kept
// points are told apart by their bits.
bool sameBits(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a[i].x) != std::bit_cast<std::uint64_t>(b[i].x) ||
            std::bit_cast<std::uint64_t>(a[i].y) != std::bit_cast<std::uint64_t>(b[i].y))
            return false;
    }
    return true;
}

TEST(DrawPoints, KeepsFirstCopiesInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Setting the lowest bit changes only the payload, so the value is still a NaN but with other
    // bits.
    const double otherNan = std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 1u);
    struct Case {
        const char* name;
        std::vector<Point> points;
        int step;
        std::vector<Point> expected;
    } cases[] = {
        {"later copies go", {{0, 0}, {1, 0}, {0, 0}, {0.5, 0.3}, {1, 0}}, 1, {{0, 0}, {1, 0}, {0.5, 0.3}}},
        {"same X, other Y stays", {{1, 2}, {1, 3}, {2, 2}}, 1, {{1, 2}, {1, 3}, {2, 2}}},
        {"-0 and +0 differ in bits", {{0.0, 0}, {-0.0, 0}, {0.0, -0.0}}, 1, {{0.0, 0}, {-0.0, 0}, {0.0, -0.0}}},
        {"a NaN copy goes, another NaN stays", {{nan, 1}, {nan, 1}, {otherNan, 1}}, 1, {{nan, 1}, {otherNan, 1}}},
        {"step 2 reads even positions only",
         {{0, 0}, {9, 9}, {1, 0}, {9, 9}, {0, 0}, {7, 7}, {2, 2}},
         2,
         {{0, 0}, {1, 0}, {2, 2}}},
        {"step 2 ignores odd copies of even points", {{5, 5}, {5, 5}, {6, 6}, {6, 6}}, 2, {{5, 5}, {6, 6}}},
    };
    // In the first step 2 case positions 0, 2, 4 and 6 hold (0,0), (1,0), (0,0) and (2,2); the
    // third is a copy, so three points remain.
    for (const Case& c : cases) EXPECT_TRUE(sameBits(kept(c.points, c.step), c.expected)) << c.name;
}

TEST(DrawPoints, WholeCloudsOfOnePointOrAllDifferent) {
    std::vector<Point> same(kCloudPoints, Point{0.25, -0.5});
    EXPECT_EQ(kept(same, 1).size(), 1u);
    EXPECT_EQ(kept(same, 2).size(), 1u);
    // One X for all: the set must tell points apart by Y alone.
    std::vector<Point> different;
    for (int i = 0; i < kCloudPoints; ++i) different.push_back({0.5, i * 1e-3});
    EXPECT_TRUE(sameBits(kept(different, 1), different));
    // Step 2 reads half the positions, and as no two points are equal, each one read is kept.
    EXPECT_EQ(kept(different, 2).size(), static_cast<std::size_t>(kCloudPoints / 2));
}

// A frame drawn straight from the clouds, the whole cloud per call.
struct CloudSink {
    // Must be the reference state, not the one render advances, so that neither side sees the
    // other's changes.
    PluginState& state;
    std::uint32_t* pixels;
    int width, height;
    void burst(int cloud, int level) {
        drawCloudBurst(pixels, state.cloudX[cloud], state.cloudY[cloud], level, kCloudPoints, width, height, width);
    }
    // Flares take random numbers as they draw, so both sides must draw the same flares in the same
    // order to stay in step.
    void flare(int cloud, int cx, int cy, int angle, int level, std::uint32_t color) {
        drawFlare(state, pixels, state.cloudX[cloud], state.cloudY[cloud], cx, cy, angle, level, kCloudPoints, color,
                  width, height, width);
    }
};

// Frames through render (the kept lists) and through CloudSink, from the
// same state and generator, must match in pixels, draws and spin.
void expectSameFrames(PluginState& state, int width, int height, const char* name) {
    // Copied before the first frame; from then on each state advances only through its own side.
    auto reference = std::make_unique<PluginState>(state);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Neither buffer is cleared between frames, so a difference in what earlier frames left behind
    // shows up too.
    std::vector<std::uint32_t> drawn(count, 0), expected(count, 0);
    std::uint32_t noise = 99;
    for (int frame = 0; frame < 24; ++frame) {
        AudioFrame audio = test::filledAudio(0);
        // Runs from 30 to 255, so quiet and loud frames mix: frame 1 gives 71, frame 5 gives 205
        // and frame 6 wraps round to 50.
        const int ceiling = 30 + (frame * 41) % 226;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i) {
                // The test keeps its own generator for the spectrum, leaving the one that
                // seedRandom sets to the drawing code.
                noise = noise * 1103515245u + 12345u;
                audio.spectrum[c][i] = static_cast<std::uint8_t>((noise >> 16) % (ceiling + 1));
            }
        // Every fourth frame, starting with the first, has all bands at full level.
        if (frame % 4 == 0) std::memset(audio.spectrum, 255, sizeof audio.spectrum);

        seedRandom(1000u + static_cast<std::uint32_t>(frame));
        render(state, drawn.data(), width, height, width, &audio);
        // Equal next numbers show that both sides left the generator at the same point; the extra
        // draw does no harm, as it is seeded again before its next use.
        const int nextDrawn = nextRandom();

        seedRandom(1000u + static_cast<std::uint32_t>(frame));
        CloudSink sink{*reference, expected.data(), width, height};
        walkFrame(*reference, width, height, audio, sink);
        const int nextExpected = nextRandom();

        ASSERT_EQ(drawn, expected) << name << ", frame " << frame;
        ASSERT_EQ(nextDrawn, nextExpected) << name << ", frame " << frame;
        ASSERT_EQ(state.spinAngle, reference->spinAngle) << name;
    }
}

TEST(DrawPoints, FramesMatchDrawingTheWholeClouds) {
    auto state = test::freshState();
    initialize(*state, 1);
    loadSettings(*state, kPluginName, "/nonexistent/skelmir-draw-points.ini");
    expectSameFrames(*state, 640, 480, "default settings");

    // Clouds made of a few points over and over, one of them far outside
    // the picture: its copies come after the first copy has ended the call.
    const Point pattern[] = {{0.1, 0.2}, {0.5, -0.1}, {40.0, 0.3}, {-0.3, 0.05}, {0.1, 0.2}};
    for (int k = 0; k < kShapeRecipeCount; ++k)
        for (int i = 0; i < kCloudPoints; ++i) {
            // The index mixes the order differently per cloud: in cloud 0, i = 6 gives entry 1 and
            // i = 7 gives 8 % 5 = 3. The first and last entries are equal, so copies also come
            // from different entries.
            const Point p = pattern[(i * (k + 1) + i / 7) % 5];
            // Halving X for the first 200 * k points gives later clouds a second set of distinct
            // points; the far one stays outside at 20.
            state->cloudX[k][i] = i < 200 * k ? p.x * 0.5 : p.x;
            state->cloudY[k][i] = p.y;
        }
    // The clouds were overwritten directly after render had used the old ones, so the kept lists
    // no longer match them.
    state->drawPointsReady = false;
    expectSameFrames(*state, 333, 251, "repeating clouds");
}

TEST(DrawPoints, FollowTheCloudsOfEachLoad) {
    test::TempDir dir;
    const std::string path = dir.file("settings.ini");
    test::writeFile(path,
                    "[Skelmir Arc]\n"
                    "W4=0.0,0.0,0.0,0.0,0.25,0.25,  0.0,0.0,0.0,0.0,0.75,0.75;\n"
                    "SET1=444444444\nSET2=444111444\nSET3=111111111\n");
    auto state = test::freshState();
    initialize(*state, 1);
    loadSettings(*state, kPluginName, "/nonexistent/skelmir-draw-points.ini");
    std::vector<std::uint32_t> pixels(320 * 240, 0);
    const AudioFrame loud = test::filledAudio(200);
    // Renders once with the first clouds, so the loads below meet a state already in use. The test
    // leaves drawPointsReady alone: loadSettings and initialize must themselves see to it that old
    // lists are not drawn.
    render(*state, pixels.data(), 320, 240, 320, &loud);

    loadSettings(*state, kPluginName, path.c_str());
    expectSameFrames(*state, 320, 240, "second load");
    initialize(*state, 2);
    expectSameFrames(*state, 320, 240, "after initialize");
}

}  // namespace
}  // namespace skelmir
