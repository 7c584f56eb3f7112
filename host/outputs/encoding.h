// How a video output is encoded: the codec and its settings, the sound and
// the container, decided once from the command line, the output's kind,
// size and frame rate, and the site preset if one is chosen. Every setting
// is an option of the FFmpeg libraries (what the ffmpeg program's
// `-name value` sets), so the encoder is told exactly this and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skelmir::host {

enum class OutputKind;  // video_output.h

enum class Codec { H264, H265, Vp9, Av1, ProRes };

// Options of an FFmpeg encoder or muxer, in the order they are given.
using AvOptions = std::vector<std::pair<std::string, std::string>>;

struct VideoEncoding {
    Codec codec = Codec::H264;
    std::string encoder;      // libavcodec's name, e.g. libx264
    std::string pixelFormat;  // what the encoder is handed, e.g. yuv420p
    AvOptions options;
    // --bitrate (or the site's): bits a second that no 2 s of video may
    // pass; 0 for none. The options hold the encoder to it; the encoder's
    // output is checked against it as it is written.
    std::int64_t rateCap = 0;
};

struct AudioEncoding {
    std::string encoder;  // aac, libopus, pcm_s16le
    int sampleRate = 48000;
    int channels = 2;
    std::int64_t bitrate = 0;  // bits a second; 0 for uncompressed sound
};

struct Encoding {
    VideoEncoding video;
    AudioEncoding audio;
    std::string muxer;  // libavformat's name: mp4, webm, mov
    AvOptions muxerOptions;
};

// What the command line asks of the encoder. Unset values take the
// codec's, the container's or the site preset's default.
struct EncodingRequest {
    std::string codec;  // h264, h265, vp9, av1, prores; empty: the container's
    std::optional<int> crf;
    std::optional<std::int64_t> bitrate;  // bits a second
    std::string encoderPreset;            // the encoder's own speed preset
    bool alpha = false;
    std::string site;  // a site preset's name (site_presets.h), or empty
};

// The encoding of a .mp4, .webm or .mov output of `width` x `height` at
// `fps`. Throws a usage error for a combination that cannot work, naming
// both sides of it.
Encoding chooseEncoding(const EncodingRequest& request, OutputKind kind, int width, int height, int fps);

// The codec names a container takes, e.g. "h264, h265, av1" for .mp4.
std::string codecsOf(OutputKind kind);

// "12M", "8000k", "384000" -> bits a second; a usage error for anything
// else or outside 10k to 1000M.
std::int64_t parseBitrate(const std::string& text);

// The codecs, their names and speed presets, for --help.
std::string codecHelp();
// Every --codec name, and every --encoder-preset name of any codec.
std::vector<std::string> codecNames();
std::vector<std::string> encoderPresetNames();

}  // namespace skelmir::host
