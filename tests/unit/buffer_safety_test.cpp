// Hosts pass buffers of any size, with rows longer than the picture: every
// frame, full picture or test view, stays inside width x height of its
// buffer. Each buffer ends at an inaccessible page and starts behind rows
// the module is not given; everything outside the picture keeps its pattern.
#include <gtest/gtest.h>

#include <random>

#include "plugin/plugin_state.h"
#include "settings/settings_file.h"
#include "unit/frame_check.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

class BufferSafety : public ::testing::Test {
protected:
    void SetUp() override {
        state = test::freshState();
        initialize(*state, 20261222);
        loadSettings(*state, kPluginName, dir.file("absent.ini").c_str());
    }

    // Silent, full-scale and random audio, then the test view; returns the
    // pixels of the picture that the full picture and the test view changed.
    std::pair<std::size_t, std::size_t> renderAll(int width, int height, int pitch) {
        test::FencedFrame frame(width, height, pitch);
        const AudioFrame audio[] = {test::silentAudio(), test::fullScaleAudio(), test::randomAudio(rng)};
        state->testMode[0] = '0';
        for (const AudioFrame& a : audio) {
            EXPECT_EQ(render(*state, frame.picture(), width, height, pitch, &a), 1);
        }
        const std::size_t full = frame.check(true);
        state->testMode[0] = '1';
        EXPECT_EQ(render(*state, frame.picture(), width, height, pitch, &audio[2]), 1);
        const std::size_t withTestView = frame.check(false);
        return {full, withTestView};
    }

    test::TempDir dir;
    std::unique_ptr<PluginState> state;
    std::mt19937 rng{42};
};

TEST_F(BufferSafety, EverySizeUpTo64) {
    std::size_t fullPixels = 0;
    std::size_t testViewPixels = 0;
    for (int height = 1; height <= 64; ++height) {
        for (int width = 1; width <= 64; ++width) {
            for (int pitch : {width, width + 7}) {
                SCOPED_TRACE(::testing::Message() << width << "x" << height << " pitch " << pitch);
                const auto changed = renderAll(width, height, pitch);
                fullPixels += changed.first;
                testViewPixels += changed.second;
                if (HasFailure()) return;  // one size is enough to show it
            }
        }
    }
    // The checks saw real pictures.
    EXPECT_GT(fullPixels, 100000u);
    EXPECT_GT(testViewPixels, 100000u);
}

TEST_F(BufferSafety, UltraHd) {
    for (int pitch : {3840, 3847}) {
        SCOPED_TRACE(::testing::Message() << "3840x2160 pitch " << pitch);
        const auto changed = renderAll(3840, 2160, pitch);
        EXPECT_GT(changed.first, 10000u) << "the full picture drew";
        EXPECT_GT(changed.second, changed.first) << "the test view drew";
    }
}

}  // namespace
}  // namespace skelmir
