/*
 * Draws six frames of fixed audio into one buffer and compares a hash of the pixels, the spin
 * angle and the beat lift with recorded values after each. State, generator and buffer carry over
 * from frame to frame, so an early difference can show in later frames too. On a failure the same
 * frames are replayed beside the reference frame to say where they part.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "render_test_support.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "unit/frame_check.h"

namespace skelmir {
namespace {

// The audio of frame k of the fixed sequence.
AudioFrame goldenAudio(int frame) {
    AudioFrame audio = test::filledAudio(0);
    // Seeded from the frame number alone, so the replay after a failure gets the same audio again.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(frame);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t left = 0, right = 0;
        switch (frame) {
            case 0:
                break;  // silence
            case 1:
                left = right = 255;
                break;
            case 2:  // a falling ramp, the arrays apart
                // Stays within a byte: 194 at i = 8 down to 9 at i = 255.
                left = static_cast<std::uint8_t>(i < 8 ? 120 : 200 - (i * 3) / 4);
                right = static_cast<std::uint8_t>((i * 37) % 90);
                break;
            case 3:  // strong bass, quiet highs
                left = right = static_cast<std::uint8_t>(i < 8 ? 200 : i < 64 ? 60 : 20);
                break;
            default:  // noise
                // Unsigned arithmetic wraps, and one step serves both channels from different
                // bytes.
                noise = noise * 1103515245u + 12345u;
                left = static_cast<std::uint8_t>(noise >> 24);
                right = static_cast<std::uint8_t>(noise >> 16);
                break;
        }
        audio.spectrum[0][i] = left;
        audio.spectrum[1][i] = right;
    }
    return audio;
}

// A regression net over the whole picture: default settings, a fixed seed,
// six frames drawn into one buffer at 640 x 480.
TEST(GoldenFrames, DefaultSettingsFixedSeed) {
    struct Expected {
        std::uint64_t hash;
        std::int32_t spinAngle, beatLift;
    } expected[] = {
        {0xf3ee4d06bf3e0383ull, 1, 0},  // silence draws nothing
        {0x33aa2dbfc8cd6535ull, -30, 247}, {0x74e7a91c7328dcbaull, -11, 246},  {0x288d4f00b6501e34ull, -42, 247},
        {0xefe0dd5be9b2d5edull, -72, 246}, {0x40a5e4a636e602ccull, -100, 245},
    };
    auto state = test::freshState();
    initialize(*state, 1700000000u);
    loadSettings(*state, kPluginName, "/nonexistent/path.ini");
    // Copied before the loop because render changes the state, and the replay has to begin where
    // frame 0 did.
    const auto start = std::make_unique<PluginState>(*state);
    test::GuardedBuffer buffer(640, 480, 640);
    for (int frame = 0; frame < 6; ++frame) {
        const AudioFrame audio = goldenAudio(frame);
        render(*state, buffer.pixels(), 640, 480, 640, &audio);
        const std::uint64_t hash = test::hashPixels(buffer.pixels(), buffer.pixelCount());
        EXPECT_EQ(hash, expected[frame].hash) << "frame " << frame << std::hex << " hash 0x" << hash;
        EXPECT_EQ(state->spinAngle, expected[frame].spinAngle) << "frame " << frame;
        EXPECT_EQ(state->beatLift, expected[frame].beatLift) << "frame " << frame;
    }
    if (HasFailure()) {
        // The replay takes the generator as it stands, which the frames above have moved on.
        seedRandom(1700000000u);
        ADD_FAILURE() << test::whereRenderParts(*start, 640, 480, 640, 6, false, goldenAudio);
    }
}

}  // namespace
}  // namespace skelmir
