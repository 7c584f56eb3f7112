// The scaler that takes the picture drawn small to the output's size: the
// fast rows-at-a-time pass gives the plain definition's bits, a flat picture
// stays flat, and it is the soft filter it says it is.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/picture/upscaler.h"

using namespace skelmir::host;

namespace {

std::vector<std::uint8_t> noise(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(bytes);
    for (auto& b : out) b = static_cast<std::uint8_t>(random() & 0xFF);
    return out;
}

TEST(Upscaler, GivesThePlainDefinitionsBits) {
    struct Case {
        int fromWidth, fromHeight, toWidth, toHeight, channels;
    };
    // Whole and broken ratios, the presets' own, one-sample planes, and
    // scaling down, for planes and for the host's pixels.
    const Case cases[] = {{40, 30, 120, 90, 1},  {40, 30, 120, 90, 4}, {64, 36, 96, 54, 4},  {27, 48, 72, 128, 1},
                          {1, 1, 5, 3, 1},       {3, 2, 17, 9, 4},     {50, 20, 33, 13, 1},  {21, 7, 21, 7, 4},
                          {203, 360, 540, 960, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x"
                                        << c.toHeight << ", " << c.channels << " channels");
        // Rows padded, to catch a stride taken for a width.
        const std::ptrdiff_t fromStride = c.fromWidth * c.channels + 5, toStride = c.toWidth * c.channels + 3;
        const auto from = noise(static_cast<std::size_t>(fromStride) * c.fromHeight, 7);
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(toStride) * c.toHeight, 0xAB),
            plain(fast.size(), 0xAB);
        PlaneScaler scaler(c.fromWidth, c.fromHeight, c.toWidth, c.toHeight, c.channels);
        scaler.scale(from.data(), fromStride, fast.data(), toStride);
        scalePlaneReference(from.data(), c.fromWidth, c.fromHeight, fromStride, plain.data(), c.toWidth, c.toHeight,
                            toStride, c.channels);
        for (int y = 0; y < c.toHeight; ++y) {
            for (int x = 0; x < c.toWidth * c.channels; ++x) {
                ASSERT_EQ(fast[y * toStride + x], plain[y * toStride + x]) << "row " << y << " sample " << x;
            }
        }
        // A second frame through the same scaler uses nothing of the first.
        const auto other = noise(from.size(), 8);
        scaler.scale(other.data(), fromStride, fast.data(), toStride);
        scalePlaneReference(other.data(), c.fromWidth, c.fromHeight, fromStride, plain.data(), c.toWidth,
                            c.toHeight, toStride, c.channels);
        EXPECT_EQ(fast, plain);
    }
}

TEST(Upscaler, KeepsFlatPicturesFlatAndLeavesTheTopByteClear) {
    for (int level : {0, 1, 128, 254, 255}) {
        const std::vector<std::uint32_t> from(32 * 18, 0xFF000000u | static_cast<std::uint32_t>(level) * 0x010101u);
        std::vector<std::uint32_t> to(96 * 54);
        PlaneScaler(32, 18, 96, 54, 4)
            .scale(reinterpret_cast<const std::uint8_t*>(from.data()), 32 * 4,
                   reinterpret_cast<std::uint8_t*>(to.data()), 96 * 4);
        for (std::uint32_t p : to) ASSERT_EQ(p, static_cast<std::uint32_t>(level) * 0x010101u) << level;
    }
}

TEST(Upscaler, SpreadsOneLitPixelAsASoftSpot) {
    // One lit pixel in the middle of a 9x9 plane, scaled three times.
    std::vector<std::uint8_t> from(81, 0), to(27 * 27);
    from[4 * 9 + 4] = 255;
    PlaneScaler(9, 9, 27, 27, 1).scale(from.data(), 9, to.data(), 27);
    auto at = [&](int x, int y) { return int{to[y * 27 + x]}; };
    // Brightest at the centre, falling off evenly with no ring around it.
    EXPECT_EQ(at(13, 13), *std::max_element(to.begin(), to.end()));
    for (int d = 0; d < 6; ++d) {
        EXPECT_GE(at(13 + d, 13), at(14 + d, 13)) << d;
        EXPECT_EQ(at(13 + d, 13), at(13 - d, 13)) << d;
        EXPECT_EQ(at(13, 13 + d), at(13 + d, 13)) << d;
    }
    EXPECT_EQ(at(13 + 7, 13), 0);
    // Soft: the light of one source pixel covers more than its own 3x3.
    EXPECT_GT(at(13 + 2, 13), 0);
    EXPECT_LT(at(13, 13), 255);
}

}  // namespace
