#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "plugin/plugin_state.h"
#include "render_test_support.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace skelmir {
namespace {

enum class Spectrum { Silent, FullScale, Random };

AudioFrame makeAudio(Spectrum kind, std::mt19937& rng) {
    if (kind == Spectrum::Silent) return test::filledAudio(0);
    if (kind == Spectrum::FullScale) return test::filledAudio(255);
    AudioFrame audio = test::filledAudio(0);
    // Mostly quiet with loud bursts, so bands of every kind appear.
    for (auto& row : audio.spectrum)
        for (auto& v : row) {
            v = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 256 : rng() % 40);
        }
    return audio;
}

struct Size {
    int width, height, pitch;
};

std::vector<Size> sizes() {
    std::vector<Size> list;
    for (int w = 1; w < 10; ++w)
        for (int h : {1, 2, 3, 5, 8, 13, 29, 30, 61})
            for (int extra : {0, 3}) list.push_back({w, h, w + extra});
    for (int h = 1; h < 30; ++h) list.push_back({64, h, 65});
    const Size larger[] = {{640, 480, 640}, {300, 200, 317}, {257, 31, 260}, {1, 300, 1},
                           {300, 1, 301},   {33, 900, 40},   {12, 1500, 12}, {101, 99, 128}};
    for (const Size& s : larger) list.push_back(s);
    return list;
}

// Renders a few frames into a buffer filled with a pattern and checks that
// every pixel inside width x height only gained bits and every padding pixel
// is untouched. Writes outside the buffer fault on the guard pages.
// Returns the number of pixels changed.
template <class Buffer>
std::size_t renderAndCheck(PluginState& state, Buffer& buffer, const Size& s, Spectrum kind, std::mt19937& rng) {
    std::vector<std::uint32_t> before(buffer.pixelCount());
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i] = static_cast<std::uint32_t>(rng()) & 0x11111111u;
        buffer.pixels()[i] = before[i];
    }
    for (int frame = 0; frame < 3; ++frame) {
        const AudioFrame audio = makeAudio(kind, rng);
        EXPECT_EQ(render(state, buffer.pixels(), s.width, s.height, s.pitch, &audio), 1);
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::uint32_t after = buffer.pixels()[i];
        if (static_cast<int>(i % s.pitch) < s.width) {
            EXPECT_EQ(after & before[i], before[i]) << "pixel " << i << " lost bits";
        } else {
            EXPECT_EQ(after, before[i]) << "padding pixel " << i << " written";
        }
        changed += after != before[i];
    }
    return changed;
}

TEST(RenderSafety, StaysInsideTheBufferAndOnlyOrs) {
    auto state = test::freshState();
    initialize(*state, 77);
    loadSettings(*state, kPluginName, "/nonexistent/path.ini");
    std::mt19937 rng(1234);
    std::size_t changed = 0;
    for (const Size& s : sizes()) {
        for (Spectrum kind : {Spectrum::Silent, Spectrum::FullScale, Spectrum::Random}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " pitch " << s.pitch << " spectrum "
                                            << static_cast<int>(kind));
            // Spin and lift anywhere, a lift far above the picture included.
            state->spinAngle = static_cast<std::int32_t>(rng());
            state->beatLift = static_cast<std::int32_t>(rng() % 3 == 0 ? rng() % 100000 : 0);
            test::GuardedBuffer back(s.width, s.height, s.pitch);
            changed += renderAndCheck(*state, back, s, kind, rng);
            test::GuardedBuffer front(s.width, s.height, s.pitch, 0, test::GuardSide::before);
            changed += renderAndCheck(*state, front, s, kind, rng);
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The frames did draw: the checks above saw real pictures.
    EXPECT_GT(changed, 500000u);
}

// Before initialize bandStep is 0 and every bin closes a band: hundreds of
// flares a frame, with clouds that hold only the seed points.
TEST(RenderSafety, StateBeforeInitialize) {
    std::mt19937 rng(99);
    const Size list[] = {{1, 1, 1}, {7, 13, 9}, {64, 29, 64}, {200, 150, 203}};
    for (const Size& s : list) {
        for (Spectrum kind : {Spectrum::FullScale, Spectrum::Random}) {
            auto state = test::freshState();
            test::GuardedBuffer back(s.width, s.height, s.pitch);
            const std::size_t changed = renderAndCheck(*state, back, s, kind, rng);
            if (s.width >= 64) EXPECT_GT(changed, 0u);
            test::GuardedBuffer front(s.width, s.height, s.pitch, 0, test::GuardSide::before);
            renderAndCheck(*state, front, s, kind, rng);
        }
    }
}

}  // namespace
}  // namespace skelmir
