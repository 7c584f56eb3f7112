// Fading between frames: the same bits in place and from one buffer into
// another, at every strength.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/picture/frame_fade.h"

using skelmir::host::fadeFrame;

namespace {

TEST(FrameFade, EachChannelScalesAloneAndTheTopByteClears) {
    struct Case {
        double decay;
        std::uint32_t in, out;
    } cases[] = {
        {0.7, 0xFFFFFFFFu, 0x00B2B2B2u},  // k = 179: 255 * 179 >> 8 = 178
        {0.5, 0x00FF8001u, 0x007F4000u},
        {0.0, 0x00FFFFFFu, 0x00000000u},
        {1.0, 0xFF123456u, 0x00123456u},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> pixels(3, c.in);
        fadeFrame(pixels.data(), pixels.size(), c.decay);
        EXPECT_EQ(pixels, std::vector<std::uint32_t>(3, c.out)) << c.decay;
    }
}

TEST(FrameFade, IntoAnotherBufferMatchesInPlace) {
    std::mt19937 rng(7);
    // Lengths around a vector's width, so the loops' tails are covered.
    for (std::size_t count : {1u, 7u, 8u, 9u, 33u, 1000u}) {
        std::vector<std::uint32_t> from(count);
        for (auto& p : from) p = rng();
        for (double decay : {0.0, 0.3, 0.7, 0.999, 1.0}) {
            std::vector<std::uint32_t> inPlace = from, copy(count, 0xDEADBEEFu);
            fadeFrame(inPlace.data(), count, decay);
            fadeFrame(from.data(), copy.data(), count, decay);
            EXPECT_EQ(copy, inPlace) << count << " " << decay;
        }
        std::vector<std::uint32_t> black(count, 0x12345678u);
        fadeFrame(nullptr, black.data(), count, 0.7);
        EXPECT_EQ(black, std::vector<std::uint32_t>(count, 0u));
    }
}

}  // namespace
