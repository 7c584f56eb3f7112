// Raw PCM from a pipe: each encoding's byte order and scale, mono doubled.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/analysis/raw_pcm.h"
#include "host/base/host_error.h"

using namespace skelmir::host;

namespace {

// Integer encodings are divided by the size of their negative full scale, so the 16-bit bytes 00
// 40 read as 0x4000, 16384 / 32768 = 0.5, and 00 80 as exactly -1.0. The largest positive value,
// FF 7F, stays just short of 1.
TEST(RawPcm, EachEncodingReadsLittleEndianAtFullScale) {
    struct Case {
        const char* name;
        RawEncoding encoding;
        int channels;
        std::vector<unsigned char> bytes;
        std::vector<float> stereo;
    };
    std::vector<unsigned char> floats(8);
    const float pair[2] = {0.25f, -1.5f};  // floats pass as they are, beyond full scale too
    std::memcpy(floats.data(), pair, sizeof pair);
    const std::vector<Case> cases = {
        {"s16le stereo", RawEncoding::S16LE, 2, {0x00, 0x40, 0x00, 0x80}, {0.5f, -1.0f}},
        {"s16le mono",
         RawEncoding::S16LE,
         1,
         {0xFF, 0x7F, 0x00, 0xC0},
         {32767 / 32768.0f, 32767 / 32768.0f, -0.5f, -0.5f}},
        {"s32le stereo", RawEncoding::S32LE, 2, {0, 0, 0, 0x40, 0, 0, 0, 0x80}, {0.5f, -1.0f}},
        {"s32le mono", RawEncoding::S32LE, 1, {0, 0, 0, 0xE0}, {-0.25f, -0.25f}},
        {"f32le stereo", RawEncoding::F32LE, 2, floats, {0.25f, -1.5f}},
    };
    for (const Case& c : cases) {
        RawFormat format;
        format.encoding = c.encoding;
        format.channels = c.channels;
        // Counted in frames, not samples: four bytes of 16-bit mono make two frames, which become
        // four floats once each sample is doubled.
        const auto count = static_cast<std::int64_t>(c.bytes.size()) / format.bytesPerFrame();
        // No case expects 99, so a sample the conversion fails to write shows up in the
        // comparison.
        std::vector<float> out(static_cast<std::size_t>(count) * 2, 99.0f);
        rawToStereo(c.bytes.data(), count, format, out.data());
        EXPECT_EQ(out, c.stereo) << c.name;
    }
}

TEST(RawPcm, EncodingNames) {
    EXPECT_EQ(parseRawEncoding("s16le"), RawEncoding::S16LE);
    EXPECT_EQ(parseRawEncoding("s32le"), RawEncoding::S32LE);
    EXPECT_EQ(parseRawEncoding("f32le"), RawEncoding::F32LE);
    // Names must match in full: neither a missing byte order nor capitals are accepted.
    for (const char* bad : {"", "s16", "S16LE", "u8", "s24le"}) {
        try {
            parseRawEncoding(bad);
            // A name that parses throws nothing, so without this line it would pass unnoticed.
            ADD_FAILURE() << bad << " accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.exitCode(), kExitUsage) << bad;
        }
    }
}

}  // namespace
