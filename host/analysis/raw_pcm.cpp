/*
 * Decodes raw PCM bytes into interleaved stereo floats. rawToStereo steps through the frames by
 * the format's size and has readSample assemble each sample byte by byte, so the input needs no
 * alignment.
 */
#include "host/analysis/raw_pcm.h"

#include <cstring>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

int sampleBytes(RawEncoding encoding) { return encoding == RawEncoding::S16LE ? 2 : 4; }

// One little-endian sample, whatever the machine's byte order.
float readSample(const unsigned char* at, RawEncoding encoding) {
    switch (encoding) {
        case RawEncoding::S16LE:
            // The cast to 16 bits brings the sign back: bytes 00 40 give 16384 and 0.5, bytes 00
            // 80 give -32768 and -1.0.
            return static_cast<float>(static_cast<std::int16_t>(at[0] | at[1] << 8)) / 32768.0f;
        case RawEncoding::S32LE: {
            // The top byte is made unsigned first, since shifting it by 24 as an int could run
            // into the sign bit.
            const std::uint32_t u = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) / 2147483648.0);
        }
        case RawEncoding::F32LE: {
            const std::uint32_t u = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
            float f;
            // Copies the bits unchanged, so values beyond 1.0, NaN and infinities pass through.
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
    }
    return 0.0f;
}

}  // namespace

int RawFormat::bytesPerFrame() const { return channels * sampleBytes(encoding); }

std::vector<std::string> rawEncodingNames() { return {"s16le", "s32le", "f32le"}; }

RawEncoding parseRawEncoding(const std::string& text) {
    if (text == "s16le") return RawEncoding::S16LE;
    if (text == "s32le") return RawEncoding::S32LE;
    if (text == "f32le") return RawEncoding::F32LE;
    throw usageError("--format must be s16le, s32le or f32le, not " + text);
}

// `stereo` must have room for 2 * frames floats, for mono as well.
void rawToStereo(const unsigned char* bytes, std::int64_t frames, const RawFormat& format, float* stereo) {
    const int size = sampleBytes(format.encoding);
    for (std::int64_t i = 0; i < frames; ++i) {
        const unsigned char* frame = bytes + i * format.bytesPerFrame();
        const float left = readSample(frame, format.encoding);
        stereo[2 * i] = left;
        stereo[2 * i + 1] = format.channels == 2 ? readSample(frame + size, format.encoding) : left;
    }
}

}  // namespace skelmir::host
