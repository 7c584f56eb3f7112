#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "render_test_support.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "unit/frame_check.h"

namespace skelmir {
namespace {

// Frame k of a noisy sequence whose loudness swings from quiet to full, so
// that every dot size, disc size and loud band appears.
AudioFrame swingingAudio(int frame) {
    AudioFrame audio = test::filledAudio(0);
    std::uint32_t noise = 977u * static_cast<std::uint32_t>(frame) + 1u;
    const int ceiling = 40 + (frame * 53) % 216;  // 40..255
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i) {
            noise = noise * 1103515245u + 12345u;
            const int v = static_cast<int>((noise >> 16) % static_cast<std::uint32_t>(ceiling + 1));
            audio.spectrum[c][i] = static_cast<std::uint8_t>(i < 8 && frame % 3 == 0 ? 255 : v);
        }
    return audio;
}

// A regression net over whole pictures at sizes where discs grow past the
// capped distance of 48 and dot positions fill long batches: 40 frames into
// a cleared buffer each, their hashes folded into one.
TEST(GoldenFrames, LargeBuffersFixedSeed) {
    struct Case {
        int width, height, pitch;
        std::uint64_t hash;
    } cases[] = {
        {1920, 1080, 1920, 0xbfcc6165c202b98eull},
        {800, 1500, 803, 0x3eaf284d6727f97bull},
        {1283, 721, 1290, 0x8e5aba7bce20d7b4ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
        auto state = test::freshState();
        initialize(*state, 1700000000u);
        loadSettings(*state, kPluginName, "/nonexistent/path.ini");
        const auto start = std::make_unique<PluginState>(*state);
        test::GuardedBuffer buffer(c.width, c.height, c.pitch);
        std::uint64_t folded = 0;
        for (int frame = 0; frame < 40; ++frame) {
            std::memset(buffer.pixels(), 0, buffer.pixelCount() * sizeof(std::uint32_t));
            const AudioFrame audio = swingingAudio(frame);
            render(*state, buffer.pixels(), c.width, c.height, c.pitch, &audio);
            folded = folded * 31u + test::hashPixels(buffer.pixels(), buffer.pixelCount());
        }
        EXPECT_EQ(folded, c.hash) << std::hex << "hash 0x" << folded;
        if (folded != c.hash) {
            seedRandom(1700000000u);
            ADD_FAILURE() << test::whereRenderParts(*start, c.width, c.height, c.pitch, 40, true, swingingAudio);
        }
    }
}

}  // namespace
}  // namespace skelmir
