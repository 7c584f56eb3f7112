// The yuv420p conversion: BT.709 limited range, exact to the rounding of
// the formula, chroma the mean of each 2x2 block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "host/picture/yuv_convert.h"

using skelmir::host::convertToYuv420;
using skelmir::host::yuv420FrameBytes;

namespace {

struct Yuv {
    double y, u, v;
};

// The BT.709 limited-range formula in doubles, before rounding.
Yuv reference(double r, double g, double b) {
    const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    const double luma = (kr * r + kg * g + kb * b) / 255.0;
    return {16.0 + 219.0 * luma, 128.0 + 224.0 * ((b / 255.0 - luma) / (2.0 * (1.0 - kb))),
            128.0 + 224.0 * ((r / 255.0 - luma) / (2.0 * (1.0 - kr)))};
}

struct Planes {
    std::vector<std::uint8_t> bytes;
    int width, height;
    std::uint8_t y(int x, int row) const { return bytes[static_cast<std::size_t>(row) * width + x]; }
    std::uint8_t u(int x, int row) const {
        return bytes[static_cast<std::size_t>(width) * height + static_cast<std::size_t>(row) * (width / 2) + x];
    }
    std::uint8_t v(int x, int row) const {
        return bytes[static_cast<std::size_t>(width) * height * 5 / 4 + static_cast<std::size_t>(row) * (width / 2) +
                     x];
    }
};

Planes convert(const std::vector<std::uint32_t>& pixels, int width, int height) {
    Planes p{std::vector<std::uint8_t>(yuv420FrameBytes(width, height), 0xEE), width, height};
    convertToYuv420(pixels.data(), width, height, 0, height, p.bytes.data());
    return p;
}

TEST(YuvConvert, FrameBytesAreOneAndAHalfAPixel) {
    EXPECT_EQ(yuv420FrameBytes(2, 2), 6u);
    EXPECT_EQ(yuv420FrameBytes(1920, 1080), 3110400u);
}

TEST(YuvConvert, SolidColoursMatchTheFormula) {
    struct Case {
        std::uint32_t rgb;
        int y, u, v;  // -1: only within rounding of the formula
    } cases[] = {
        {0x000000, 16, 128, 128},
        {0xFFFFFF, 235, 128, 128},
        {0x808080, 126, 128, 128},
        {0x010101, 17, 128, 128},
        {0xFF0000, 63, 102, 240},
        {0x00FF00, 173, 42, 26},
        {0x0000FF, 32, 240, 118},
        {0xFFFF00, 219, 16, 138},
        {0x123456, -1, -1, -1},
        {0xFF00FF, -1, -1, -1},
        {0x00FFFF, -1, -1, -1},
        {0xFE7F01, -1, -1, -1},
        // The top byte is not part of the colour.
        {0xAB0000FF, 32, 240, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        const Planes p = convert(std::vector<std::uint32_t>(4 * 4, c.rgb), 4, 4);
        const Yuv want = reference((c.rgb >> 16) & 0xFF, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF);
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 4; ++x) EXPECT_LE(std::fabs(p.y(x, row) - want.y), 0.5 + 1e-9);
        }
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 2; ++x) {
                EXPECT_LE(std::fabs(p.u(x, row) - want.u), 0.5 + 1e-9);
                EXPECT_LE(std::fabs(p.v(x, row) - want.v), 0.5 + 1e-9);
            }
        }
        if (c.y >= 0) {
            EXPECT_EQ(p.y(0, 0), c.y);
            EXPECT_EQ(p.u(0, 0), c.u);
            EXPECT_EQ(p.v(0, 0), c.v);
        }
    }
}

TEST(YuvConvert, EveryLumaIsTheRoundedFormula) {
    // All of each channel alone and all greys: the luma of each is the
    // formula rounded to nearest (or, within 0.01 of a half, either side).
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (std::uint32_t shift : {0u, 8u, 16u}) pixels.push_back(i << shift);
        pixels.push_back(i * 0x010101u);
    }
    const int width = static_cast<int>(pixels.size());
    pixels.insert(pixels.end(), pixels.begin(), pixels.end());
    const Planes p = convert(pixels, width, 2);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t c = pixels[x];
        const double want = reference((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF).y;
        ASSERT_LE(std::fabs(p.y(x, 0) - want), 0.51) << std::hex << c;
        ASSERT_EQ(p.y(x, 0), p.y(x, 1));
    }
}

TEST(YuvConvert, ChromaIsTheMeanOfEachBlock) {
    // Column pairs and row pairs of different colours: U and V follow the
    // block's mean colour, luma each pixel's own.
    const std::uint32_t a = 0xFF0000, b = 0x0000FF, c = 0x00FF00, d = 0xFFFFFF;
    std::vector<std::uint32_t> pixels = {a, b, a, a, c, d, a, a};
    const Planes p = convert(pixels, 4, 2);
    const Yuv mean = reference((255 + 0 + 0 + 255) / 4.0, (0 + 0 + 255 + 255) / 4.0, (0 + 255 + 0 + 255) / 4.0);
    EXPECT_LE(std::fabs(p.u(0, 0) - mean.u), 0.5 + 1e-9);
    EXPECT_LE(std::fabs(p.v(0, 0) - mean.v), 0.5 + 1e-9);
    EXPECT_EQ(p.u(1, 0), 102);
    EXPECT_EQ(p.v(1, 0), 240);
    EXPECT_EQ(p.y(0, 0), 63);
    EXPECT_EQ(p.y(1, 0), 32);
    EXPECT_EQ(p.y(0, 1), 173);
    EXPECT_EQ(p.y(1, 1), 235);
}

TEST(YuvConvert, RowRangesTogetherMakeTheWholeFrame) {
    // Widths that are and are not multiples of a vector's lanes.
    for (int width : {2, 18, 62, 640}) {
        const int height = 30;
        std::mt19937 rng(static_cast<unsigned>(width));
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (auto& px : pixels) px = rng();
        const Planes whole = convert(pixels, width, height);
        std::vector<std::uint8_t> parts(whole.bytes.size(), 0xEE);
        for (int row : {0, 2, 10, 24}) {
            const int end = row == 24 ? height : row == 0 ? 2 : row == 2 ? 10 : 24;
            convertToYuv420(pixels.data(), width, height, row, end, parts.data());
        }
        EXPECT_EQ(parts, whole.bytes) << width;
        // Every byte was written: none kept the fill.
        Planes fresh = convert(pixels, width, height);
        Planes other{std::vector<std::uint8_t>(whole.bytes.size(), 0x11), width, height};
        convertToYuv420(pixels.data(), width, height, 0, height, other.bytes.data());
        EXPECT_EQ(other.bytes, fresh.bytes) << width;
    }
}

}  // namespace
