// Raw PCM as parec, pw-cat or any pipe sends it, and as a GStreamer pipeline
// hands it to the element: interleaved frames of one or two channels,
// little-endian, no header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skelmir::host {

enum class RawEncoding { S16LE, S32LE, F32LE };

struct RawFormat {
    int rate = 44100;
    int channels = 2;
    RawEncoding encoding = RawEncoding::S16LE;
    int bytesPerFrame() const;
};

// "s16le", "s32le" or "f32le" (parec's names); a usage error for anything else.
RawEncoding parseRawEncoding(const std::string& text);
// Those names, for --help.
std::vector<std::string> rawEncodingNames();

// Converts `frames` whole frames at `bytes` into interleaved stereo floats
// (mono is doubled); integers are scaled so that full scale reads 1.0.
void rawToStereo(const unsigned char* bytes, std::int64_t frames, const RawFormat& format, float* stereo);

}  // namespace skelmir::host
