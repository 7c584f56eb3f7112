// dotOffsets places points in vector groups where the processor has the
// instructions and one at a time elsewhere. Whatever the path, and however
// little room each call has, it must hand out the dots the point rules of
// bursts and flares define, skip the margins and stop where they stop, even
// for coordinates no cloud of sane settings holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/dot_offsets.h"
#include "render/truncate.h"

namespace skelmir {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The rules as written, one point after another. Repeats are left in: the
// paths may drop a dot that repeats the one before, which changes no pixel.
std::vector<std::int64_t> burstRule(const BurstLayout& p, int pitch) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < p.count; i += p.step) {
        const int px = truncToInt(p.cx + p.sign * ((p.xs[i] * p.width) / p.k));
        const int py = truncToInt(p.cy + ((p.ys[i] * p.height) * 0.5) / p.k);
        if (px > p.width) break;
        if (px <= 3 || px >= p.width - 3 || py <= 3 || py >= p.height - 3) continue;
        out.push_back(px + static_cast<std::int64_t>(py) * pitch);
    }
    return out;
}

std::vector<std::int64_t> flareRule(const FlareLayout& p, int pitch) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < p.count; ++i) {
        const double a = truncToInt((p.xs[i] * p.width) / p.k);
        const double b = truncToInt(((p.ys[i] * p.stretch) / p.k) * p.mirror);
        const int px = truncToInt((p.cosTerm * a - p.sinTerm * b) + p.centerX);
        const int py = truncToInt((p.sinTerm * a + p.cosTerm * b) + p.centerY);
        if (py > p.height || px < 0 || px > p.width) break;
        if (px <= 2 || px >= p.width - 2 || py <= 2 || py >= p.height - 2) continue;
        out.push_back(px + static_cast<std::int64_t>(py) * pitch);
    }
    return out;
}

std::vector<std::int64_t> withoutRepeats(const std::vector<std::int64_t>& offsets) {
    std::vector<std::int64_t> out;
    for (std::int64_t o : offsets)
        if (out.empty() || out.back() != o) out.push_back(o);
    return out;
}

// Every offset dotOffsets hands out, `capacity` at most per call.
template <class Offset, class Layout>
std::vector<std::int64_t> handedOut(const Layout& layout, int pitch, int capacity) {
    std::vector<Offset> buffer(static_cast<std::size_t>(capacity + kOffsetSlack));
    DotCursor<Offset> cursor;
    std::vector<std::int64_t> out;
    for (int calls = 0; calls < 10000; ++calls) {
        const int n = dotOffsets(layout, pitch, cursor, buffer.data(), capacity);
        EXPECT_LE(n, capacity);
        if (n == 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    ADD_FAILURE() << "dotOffsets never finished";
    return out;
}

// Coordinates for n points: mostly on screen and around its edges, some
// landing exactly on whole pixels, some far off, huge or not numbers at all.
std::vector<double> coordinates(std::mt19937& random, int n, int scale) {
    std::uniform_real_distribution<double> near(-0.3, 1.3);
    std::uniform_int_distribution<int> kind(0, 19), pixel(-8, scale + 8);
    const double odd[] = {kNaN, kInf, -kInf, 1e300, -1e300, 3e9 / scale, -3e9 / scale, 0.0, -0.0, 1.0};
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) {
        const int k = kind(random);
        if (k < 12)
            x = near(random);
        else if (k < 18)
            x = pixel(random) / static_cast<double>(scale);
        else
            x = odd[std::uniform_int_distribution<int>(0, 9)(random)];
    }
    return v;
}

struct Size {
    int width, height, pitch;
};
// Frames too small for any dot, the smallest that have room, odd pitches,
// and a real one.
constexpr Size kSizes[] = {{4, 4, 4}, {6, 7, 6}, {7, 9, 11}, {8, 8, 8}, {64, 48, 64}, {64, 64, 70}, {1920, 1080, 1920}};
constexpr int kCapacities[] = {8, 13, 64, 1024};
constexpr double kDivisors[] = {1.0, 255.0 / 37, 255.0 / 200};

// Whatever room each call has, the layout's dots are the expected ones.
template <class Offset, class Layout>
void expectAtEveryRoom(const Layout& layout, int pitch, const std::vector<std::int64_t>& expected) {
    for (int capacity : kCapacities) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        EXPECT_EQ(withoutRepeats(handedOut<Offset>(layout, pitch, capacity)), expected);
    }
}

template <class Offset>
void expectBurstsFollowTheRule(std::uint32_t seed) {
    std::mt19937 random(seed);
    for (const Size& size : kSizes) {
        for (int step : {1, 2}) {
            for (double k : kDivisors) {
                const int count = std::uniform_int_distribution<int>(1, 400)(random);
                std::vector<double> xs = coordinates(random, count, size.width);
                std::vector<double> ys = coordinates(random, count, size.height);
                const int cx = std::uniform_int_distribution<int>(0, size.width)(random);
                const int cy = std::uniform_int_distribution<int>(0, size.height / 2)(random);
                const double sign = (random() & 1) ? -1.0 : 1.0;
                const BurstLayout layout{xs.data(), ys.data(), count, step, size.width, size.height, k, sign, cx, cy};
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " pitch " << size.pitch
                                                << " step " << step << " k " << k);
                expectAtEveryRoom<Offset>(layout, size.pitch, withoutRepeats(burstRule(layout, size.pitch)));
            }
        }
    }
}

template <class Offset>
void expectFlaresFollowTheRule(std::uint32_t seed) {
    std::mt19937 random(seed);
    for (const Size& size : kSizes) {
        for (double k : kDivisors) {
            for (double mirror : {1.0, -1.0}) {
                const int count = std::uniform_int_distribution<int>(1, 400)(random);
                std::vector<double> xs = coordinates(random, count, size.width);
                std::vector<double> ys = coordinates(random, count, size.height);
                const double stretch = std::uniform_int_distribution<int>(0, 2 * size.height)(random);
                const double turn = std::uniform_real_distribution<double>(0, 6.3)(random);
                const FlareLayout layout{xs.data(),
                                         ys.data(),
                                         count,
                                         size.width,
                                         size.height,
                                         stretch,
                                         k,
                                         mirror,
                                         std::cos(turn) * 0.7,
                                         std::sin(turn),
                                         size.width / 2,
                                         size.height / 2};
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " pitch " << size.pitch << " k "
                                                << k << " mirror " << mirror);
                expectAtEveryRoom<Offset>(layout, size.pitch, withoutRepeats(flareRule(layout, size.pitch)));
            }
        }
    }
}

TEST(DotOffsets, BurstsFollowThePointRules) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        expectBurstsFollowTheRule<std::int32_t>(seed);
        expectBurstsFollowTheRule<std::int64_t>(seed);
    }
}

TEST(DotOffsets, FlaresFollowThePointRules) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        expectFlaresFollowTheRule<std::int32_t>(seed);
        expectFlaresFollowTheRule<std::int64_t>(seed);
    }
}

// A point that ends the call ends it wherever it falls in a vector group:
// the points before it in its group are drawn, those after it are not.
TEST(DotOffsets, AStopEndsTheCallAtItsOwnPoint) {
    const int width = 64, height = 64;
    for (int stopAt = 0; stopAt < 40; ++stopAt) {
        SCOPED_TRACE(stopAt);
        std::vector<double> xs(48), ys(48);
        for (int i = 0; i < 48; ++i) {
            xs[i] = (10 + i) / 64.0;
            ys[i] = 20 / 64.0;
        }
        xs[stopAt] = 70 / 64.0;
        const BurstLayout burst{xs.data(), ys.data(), 48, 1, width, height, 1.0, 1.0, 0, 0};
        std::vector<std::int64_t> expected;
        for (int i = 0; i < stopAt; ++i) expected.push_back(10 + i + 10 * 64);
        EXPECT_EQ(handedOut<std::int32_t>(burst, width, 1024), expected);

        const FlareLayout flare{xs.data(), ys.data(), 48, width, height, 64.0, 1.0, 1.0, 1.0, 0.0, 0, 0};
        expected.clear();
        for (int i = 0; i < stopAt; ++i) expected.push_back(10 + i + 20 * 64);
        EXPECT_EQ(handedOut<std::int32_t>(flare, width, 1024), expected);
    }
}

}  // namespace
}  // namespace skelmir
