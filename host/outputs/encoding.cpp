#include "host/outputs/encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/base/host_error.h"
#include "host/outputs/site_presets.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

namespace {

struct CodecInfo {
    Codec codec;
    const char* name;     // --codec NAME
    const char* encoder;  // libavcodec's
    int crfMin, crfMax, crfDefault;
    // The encoder's speed presets, fastest last or first as it names them;
    // empty when it has none.
    std::vector<std::string> presets;
    const char* defaultPreset;
};

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

const std::vector<CodecInfo>& codecs() {
    static const std::vector<std::string> x26x = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                                  "medium",    "slow",      "slower",   "veryslow", "placebo"};
    static const std::vector<CodecInfo> table = {
        {Codec::H264, "h264", "libx264", 0, 51, 23, x26x, "veryfast"},
        {Codec::H265, "h265", "libx265", 0, 51, 28, x26x, "veryfast"},
        // libvpx's -cpu-used: 0 is the slowest and best.
        {Codec::Vp9, "vp9", "libvpx-vp9", 0, 63, 32, numbers(0, 8), "4"},
        // SVT-AV1's presets: 0 is the slowest and best.
        {Codec::Av1, "av1", "libsvtav1", 1, 63, 35, numbers(0, 13), "8"},
        {Codec::ProRes, "prores", "prores_ks", 0, 0, 0, {}, ""},
    };
    return table;
}

const CodecInfo& infoOf(Codec codec) {
    for (const CodecInfo& c : codecs()) {
        if (c.codec == codec) return c;
    }
    throw HostError("unknown codec");
}

std::vector<Codec> codecsIn(OutputKind kind) {
    switch (kind) {
        case OutputKind::Mp4:
            return {Codec::H264, Codec::H265, Codec::Av1};
        case OutputKind::Webm:
            return {Codec::Vp9, Codec::Av1};
        case OutputKind::Mov:
            return {Codec::ProRes};
        default:
            return {};
    }
}

std::string rate(std::int64_t bits) { return std::to_string(bits); }
std::string share(std::int64_t bits, double part) { return rate(std::llround(static_cast<double>(bits) * part)); }

// Holds a rate of `bits` a second over any two seconds. A decoder's buffer
// of B bits refilled at P bits a second lets at most B + 2P through in any
// 2 s, so a buffer of 0.2 s of the rate refilled at 0.9 of it keeps the
// cap exactly; each encoder is told this in its own terms, with the slack
// its rate control needs (measured on noise and on music, see the
// publishing tests).
void capRate(Codec codec, std::int64_t bits, AvOptions& o) {
    switch (codec) {
        case Codec::H264:
        case Codec::H265:
            // x264's and x265's VBV is strict: b, maxrate and bufsize are
            // the buffer above, read back from the stream's settings.
            o.insert(o.end(), {{"b", share(bits, 0.9)}, {"maxrate", share(bits, 0.9)}, {"bufsize", share(bits, 0.2)}});
            break;
        case Codec::Vp9:
            // libvpx keeps a buffer only in CBR (minrate = maxrate = b) and
            // runs up to about 15 % over its target there. After a dark,
            // still stretch its quantiser has fallen to 0, and the first busy
            // frames at that quantiser overshoot several times over; a floor
            // of 10 (of 63) keeps them in bounds and costs little, as dark
            // still frames are cheap at any quantiser.
            o.insert(o.end(), {{"b", share(bits, 0.85)},
                               {"minrate", share(bits, 0.85)},
                               {"maxrate", share(bits, 0.85)},
                               {"bufsize", share(bits, 0.2)},
                               {"qmin", "10"}});
            break;
        case Codec::Av1:
            // This SVT-AV1 keeps no buffer in its VBR mode and has CBR only
            // for low delay; a constant quality capped at a maximum rate
            // ("mbr", kbit/s, with no overshoot allowed) holds, with the
            // widest slack of the four.
            o.push_back({"svtav1-params", "mbr=" + rate(std::llround(static_cast<double>(bits) * 0.75 / 1000)) +
                                              ":mbr-overshoot-pct=0"});
            break;
        case Codec::ProRes:
            break;
    }
}

}  // namespace

std::string codecsOf(OutputKind kind) {
    std::string out;
    for (Codec c : codecsIn(kind)) out += (out.empty() ? "" : ", ") + std::string(infoOf(c).name);
    return out;
}

std::int64_t parseBitrate(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end != begin && (*end == 'k' || *end == 'K')) {
        value *= 1e3;
        ++end;
    } else if (end != begin && (*end == 'm' || *end == 'M')) {
        value *= 1e6;
        ++end;
    }
    if (end == begin || *end != '\0' || !std::isfinite(value) || value < 10e3 || value > 1000e6) {
        throw usageError("bad --bitrate " + text + ": write bits a second, 10k to 1000M, e.g. 12M or 8000k");
    }
    return std::llround(value);
}

std::string codecHelp() {
    std::string out;
    for (const CodecInfo& c : codecs()) {
        out += std::string(c.name) + " (" + c.encoder;
        if (c.crfMax > 0) {
            out += ", --crf " + std::to_string(c.crfMin) + "-" + std::to_string(c.crfMax) + " default " +
                   std::to_string(c.crfDefault) + ", --encoder-preset " + c.presets.front() + "-" + c.presets.back() +
                   " default " + c.defaultPreset;
        }
        out += ")";
        if (c.codec != codecs().back().codec) out += "\n";
    }
    return out;
}

namespace {

// A preset writes H.264 into .mp4 and nothing else.
void checkSitePreset(const EncodingRequest& request, OutputKind kind) {
    if (request.site.empty()) return;
    findSitePreset(request.site);
    if (kind != OutputKind::Mp4) {
        throw usageError("--for " + request.site + " writes H.264 in .mp4, not " + outputKindName(kind));
    }
    if (!request.codec.empty() && request.codec != "h264") {
        throw usageError("--for " + request.site + " is H.264: it does not go with --codec " + request.codec);
    }
}

// The codec: the one asked for, if the container takes it; else the
// container's first (VP9 for transparent .webm).
const CodecInfo& pickCodec(const EncodingRequest& request, OutputKind kind) {
    const std::vector<Codec> allowed = codecsIn(kind);
    if (allowed.empty()) throw usageError(std::string("no video encoder for ") + outputKindName(kind));
    if (request.alpha && kind == OutputKind::Mp4) {
        throw usageError("--alpha does not go in .mp4: write .webm (VP9), .mov (ProRes 4444) or PNG frames");
    }
    Codec codec = request.alpha && kind == OutputKind::Webm ? Codec::Vp9 : allowed.front();
    if (!request.codec.empty()) {
        const CodecInfo* found = nullptr;
        for (const CodecInfo& c : codecs()) {
            if (request.codec == c.name) found = &c;
        }
        if (found == nullptr) {
            throw usageError("--codec " + request.codec + ": no such codec (there are h264, h265, vp9, av1, prores)");
        }
        if (std::find(allowed.begin(), allowed.end(), found->codec) == allowed.end()) {
            throw usageError("--codec " + request.codec + " does not go in " + outputKindName(kind) + " (it takes " +
                             codecsOf(kind) + ")");
        }
        codec = found->codec;
    }
    const CodecInfo& info = infoOf(codec);
    if (request.alpha && codec != Codec::Vp9 && codec != Codec::ProRes) {
        throw usageError(std::string("--alpha does not go with --codec ") + info.name +
                         ": transparent video is VP9 in .webm or ProRes 4444 in .mov");
    }
    return info;
}

// --crf, --bitrate and --encoder-preset as the codec takes them; returns
// the speed preset.
std::string checkQuality(const EncodingRequest& request, const CodecInfo& info) {
    if (request.crf && request.bitrate) throw usageError("--crf and --bitrate both set the quality: give one of them");
    if (info.crfMax == 0) {
        if (request.crf) throw usageError(std::string("--crf does not go with ") + info.name + ": it has no CRF");
        if (request.bitrate) throw usageError(std::string("--bitrate does not go with ") + info.name);
        if (!request.encoderPreset.empty()) {
            throw usageError(std::string("--encoder-preset does not go with ") + info.name + ": it has no presets");
        }
    }
    if (request.crf && (*request.crf < info.crfMin || *request.crf > info.crfMax)) {
        throw usageError("--crf " + std::to_string(*request.crf) + " does not go with " + info.name + ": its CRF is " +
                         std::to_string(info.crfMin) + " to " + std::to_string(info.crfMax));
    }
    const std::string preset = request.encoderPreset.empty() ? info.defaultPreset : request.encoderPreset;
    if (!request.encoderPreset.empty() &&
        std::find(info.presets.begin(), info.presets.end(), preset) == info.presets.end()) {
        throw usageError("--encoder-preset " + preset + " is not one of " + info.name + "'s: " + info.presets.front() +
                         " to " + info.presets.back());
    }
    return preset;
}

// The encoder's own options: speed, quality or rate, and a preset's GOP.
VideoEncoding videoEncoding(const EncodingRequest& request, const CodecInfo& info, const std::string& preset,
                            int width, int height, int fps) {
    VideoEncoding v;
    v.codec = info.codec;
    v.encoder = info.encoder;
    const bool site = !request.site.empty();
    std::optional<std::int64_t> bitrate = request.bitrate;
    if (site && !request.crf && !bitrate) bitrate = uploadBitrate(width, height, fps);
    const int crf = request.crf.value_or(info.crfDefault);
    AvOptions& o = v.options;
    switch (info.codec) {
        case Codec::H264:
        case Codec::H265:
        case Codec::Av1:
            v.pixelFormat = "yuv420p";
            o.push_back({"preset", preset});
            // SVT-AV1 keeps its cap on top of a constant quality (below).
            if (!bitrate || info.codec == Codec::Av1) o.push_back({"crf", std::to_string(crf)});
            break;
        case Codec::Vp9:
            v.pixelFormat = request.alpha ? "yuva420p" : "yuv420p";
            o.insert(o.end(), {{"deadline", "good"}, {"cpu-used", preset}, {"row-mt", "1"}});
            if (!bitrate) o.insert(o.end(), {{"crf", std::to_string(crf)}, {"b", "0"}});
            break;
        case Codec::ProRes:
            // 4444 keeps the alpha; HQ is the usual quality for editing.
            v.pixelFormat = request.alpha ? "yuva444p10le" : "yuv422p10le";
            o.push_back({"profile", request.alpha ? "4444" : "hq"});
            break;
    }
    if (bitrate) {
        v.rateCap = *bitrate;
        capRate(info.codec, *bitrate, o);
    }
    if (info.codec == Codec::H265) o.push_back({"x265-params", "log-level=error"});
    if (site) {
        // Closed GOPs of half a second, two B-frames, High profile; no
        // keyframes at scene changes, so every GOP has the same length.
        o.insert(o.end(), {{"profile", "high"},
                           {"g", std::to_string(std::max(1, fps / 2))},
                           {"sc_threshold", "0"},
                           {"bf", "2"},
                           {"flags", "+cgop"}});
    }
    return v;
}

// The sound and the container that go with the output's kind.
void soundAndContainer(Encoding& e, OutputKind kind, bool site) {
    switch (kind) {
        case OutputKind::Webm:
            e.audio = {"libopus", 48000, 2, 160'000};
            e.muxer = "webm";
            break;
        case OutputKind::Mov:
            e.audio = {"pcm_s16le", 48000, 2, 0};
            e.muxer = "mov";
            e.muxerOptions.push_back({"movflags", "+faststart"});
            break;
        default:
            e.audio = {"aac", 48000, 2, site ? 384'000 : 192'000};
            e.muxer = "mp4";
            // The index before the media data: players start at once.
            e.muxerOptions.push_back({"movflags", "+faststart"});
            break;
    }
}

}  // namespace

std::vector<std::string> codecNames() {
    std::vector<std::string> out;
    for (const CodecInfo& c : codecs()) out.push_back(c.name);
    return out;
}

std::vector<std::string> encoderPresetNames() {
    std::vector<std::string> out;
    for (const CodecInfo& c : codecs()) {
        for (const std::string& p : c.presets) {
            if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
    }
    return out;
}

Encoding chooseEncoding(const EncodingRequest& request, OutputKind kind, int width, int height, int fps) {
    checkSitePreset(request, kind);
    const CodecInfo& info = pickCodec(request, kind);
    const std::string preset = checkQuality(request, info);
    Encoding e;
    e.video = videoEncoding(request, info, preset, width, height, fps);
    soundAndContainer(e, kind, !request.site.empty());
    return e;
}

}  // namespace skelmir::host
