// What the pages call besides QueryModule, whose descriptor gives them the
// module's entry points as any host gets them: thin C functions over the
// module's parts that a host has no entry point for, and over the host's
// engine and analysis, the same libraries as the native host's.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fractal/affine_map.h"
#include "fractal/number_text.h"
#include "host/analysis/frame_analysis.h"
#include "host/analysis/frame_clock.h"
#include "host/engine/frame_engine.h"
#include "host/outputs/site_presets.h"
#include "host/picture/layers.h"
#include "host/music/demo_song.h"
#include "host/picture/picture_size.h"
#include "platform/profile.h"
#include "platform/profile_lines.h"
#include "platform/profile_utf16.h"
#include "plugin/entry_points.h"
#include "web/canvas_pixels.h"
#include "web/frame_hash.h"
#include "web/video_frames.h"

using skelmir::host::FrameAnalysis;
using skelmir::host::FrameEngine;
using skelmir::host::SoundWindow;
using skelmir::web::VideoFrames;

namespace {

SoundWindow windowOf(const float* stereo, int count, int centre, std::uint32_t positionMs) {
    return SoundWindow{stereo, count, centre, positionMs};
}

}  // namespace

extern "C" {

// --- The module's state -------------------------------------------------

// The module's state as when its file is loaded afresh (all zero), which a
// host gets by unloading and loading it again, as `skelmir shape` does for
// each picture. Its clouds depend on every load since initialize (each
// build starts from the points the last one left), so a picture that must
// match another program's starts here.
EMSCRIPTEN_KEEPALIVE void skelmir_unload() { std::memset(&skelmir::pluginState(), 0, sizeof(skelmir::PluginState)); }

// --- Settings files: the module's own profile functions --------------------

EMSCRIPTEN_KEEPALIVE std::uint32_t skelmir_profile_get(const char* section, const char* key, const char* fallback,
                                                       char* buffer, std::uint32_t size, const char* path) {
    return GetPrivateProfileStringA(section, key, fallback, buffer, size, path);
}

EMSCRIPTEN_KEEPALIVE int skelmir_profile_set(const char* section, const char* key, const char* value,
                                             const char* path) {
    return WritePrivateProfileStringA(section, key, value, path);
}

// Whether the file at `path` has a section named `section`, found as the
// profile functions find one (their line reader; a UTF-16 file in its
// narrow form), for the page to tell a file without the module's section
// from one whose section holds none of its keys.
EMSCRIPTEN_KEEPALIVE int skelmir_profile_has_section(const char* section, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    bool failed = false;
    int text = fd;
    skelmir::NarrowCopy copy{-1, false, '\0'};
    if (skelmir::hasUtf16Mark(fd, failed)) text = skelmir::makeNarrowCopy(fd, false, copy) ? copy.fd : -1;
    bool found = false;
    if (!failed && text >= 0) {
        skelmir::LineReader reader;
        skelmir::startLines(reader, text);
        skelmir::ProfileLine line;
        const std::size_t length = std::strlen(section);
        while (!found && skelmir::nextLine(reader, line)) {
            found = line.header &&
                    skelmir::rangeEquals(text, line.nameStart, line.nameEnd - line.nameStart, section, length, true);
        }
    }
    if (copy.fd >= 0) close(copy.fd);
    close(fd);
    return found ? 1 : 0;
}

// The module's reading of a map pair's text: 1 and the twelve numbers in
// values when it takes the text, 0 when it leaves the pair as it was. The
// pair starts as NaN, which no text reads as.
EMSCRIPTEN_KEEPALIVE int skelmir_parse_pair(const char* text, double* values) {
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    skelmir::MapPair pair{{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset},
                          {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}};
    skelmir::parseMapPair(pair, text);
    if (std::isnan(pair.first.a)) return 0;
    const double read[12] = {pair.first.a,  pair.first.b,  pair.first.c,  pair.first.d,  pair.first.e,  pair.first.f,
                             pair.second.a, pair.second.b, pair.second.c, pair.second.d, pair.second.e, pair.second.f};
    for (int i = 0; i < 12; ++i) values[i] = read[i];
    return 1;
}

// How the module reads one number's text.
EMSCRIPTEN_KEEPALIVE double skelmir_read_number(const char* text) { return skelmir::readDecimal(text); }

// --- Pictures ----------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void skelmir_to_canvas(const std::uint32_t* from, std::uint32_t* to, int count) {
    skelmir::web::toCanvasPixels(from, to, static_cast<std::size_t>(count));
}

namespace {
// Sixteen hexadecimal digits, in a buffer that the next call reuses.
const char* hashText(std::uint64_t hash) {
    static char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
}  // namespace

EMSCRIPTEN_KEEPALIVE const char* skelmir_frame_hash(const std::uint32_t* pixels, int count) {
    return hashText(skelmir::web::frameHash(pixels, static_cast<std::size_t>(count)));
}

// The picture as `render --rgb-frames` writes it, its top byte cleared.
EMSCRIPTEN_KEEPALIVE const char* skelmir_rgb_frame_hash(const std::uint32_t* pixels, int count) {
    return hashText(skelmir::web::rgbFrameHash(pixels, static_cast<std::size_t>(count)));
}

EMSCRIPTEN_KEEPALIVE const char* skelmir_bytes_hash(const std::uint8_t* bytes, int count) {
    return hashText(skelmir::web::bytesHash(bytes, static_cast<std::size_t>(count)));
}

// --- Videos: where the picture is drawn, and its frames in yuv420p -------

// The size the module draws a picture of width x height at (the host's
// rule for large pictures: 720 rows for 750 and more), into size[0] and
// size[1]: where the player draws before the browser stretches the canvas,
// and where a video is drawn before it is scaled up.
EMSCRIPTEN_KEEPALIVE void skelmir_draw_size(int width, int height, int* size) {
    const skelmir::host::Size draw = skelmir::host::drawSizeFor({width, height});
    size[0] = draw.width;
    size[1] = draw.height;
}

// The bitrate `render --for youtube` gives a video of this size and rate,
// bits a second.
EMSCRIPTEN_KEEPALIVE double skelmir_upload_bitrate(int width, int height, int fps) {
    return static_cast<double>(skelmir::host::uploadBitrate(width, height, fps));
}

// Frames drawn at drawWidth x drawHeight for a video of width x height,
// over `background` (null, or width x height 0x00RRGGBB pixels, copied)
// and under the title whose white text covers `coverage` (null, or width x
// height bytes 0..255) with its shadow `shadow` pixels off.
EMSCRIPTEN_KEEPALIVE VideoFrames* skelmir_video_frames_new(int drawWidth, int drawHeight, int width, int height,
                                                           const std::uint32_t* background,
                                                           const std::uint8_t* coverage, int shadow) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint32_t> under;
    if (background) under.assign(background, background + count);
    skelmir::host::TitleLayer title;
    if (coverage) title = skelmir::host::titleLayerOf({coverage, coverage + count}, width, height, shadow);
    return new VideoFrames({drawWidth, drawHeight}, {width, height}, std::move(under), std::move(title));
}

EMSCRIPTEN_KEEPALIVE void skelmir_video_frames_delete(VideoFrames* frames) { delete frames; }

EMSCRIPTEN_KEEPALIVE int skelmir_video_frames_bytes(const VideoFrames* frames) {
    return static_cast<int>(frames->frameBytes());
}

// The drawn picture into `yuv` (frameBytes: Y, then U, then V).
EMSCRIPTEN_KEEPALIVE void skelmir_video_frames_convert(VideoFrames* frames, const std::uint32_t* drawn,
                                                       std::uint8_t* yuv) {
    frames->convert(drawn, yuv);
}

// --- The host's engine: a frame's sound to its picture ------------------

// Over the descriptor at `plugin`, QueryModule's, initialised and its
// settings loaded; it draws width x height pictures of sound at
// `sampleRate`.
EMSCRIPTEN_KEEPALIVE FrameEngine* skelmir_engine_new(const PluginDescriptor* plugin, int sampleRate, int width,
                                                     int height, double decay) {
    return new FrameEngine(*plugin, sampleRate, {width, height}, decay);
}

EMSCRIPTEN_KEEPALIVE void skelmir_engine_delete(FrameEngine* engine) { delete engine; }

// Samples on either side of a frame's moment that its analysis reads.
EMSCRIPTEN_KEEPALIVE int skelmir_engine_reach(const FrameEngine* engine) { return static_cast<int>(engine->reach()); }

// The frame of `count` interleaved stereo sample frames at `stereo`, whose
// moment is index `centre` (indices outside read as silence) at
// `positionMs` in the track, drawn over the last picture in `pixels`,
// faded.
EMSCRIPTEN_KEEPALIVE void skelmir_engine_draw(FrameEngine* engine, const float* stereo, int count, int centre,
                                              std::uint32_t positionMs, std::uint32_t* pixels) {
    engine->drawFrame(windowOf(stereo, count, centre, positionMs), pixels, pixels);
}

// The same from an AudioFrame record.
EMSCRIPTEN_KEEPALIVE void skelmir_engine_draw_record(FrameEngine* engine, const AudioFrame* audio,
                                                     std::uint32_t* pixels) {
    engine->drawFrame(*audio, pixels, pixels);
}

// --- The host's analysis alone, as `skelmir analyze --dump` runs it -------

EMSCRIPTEN_KEEPALIVE FrameAnalysis* skelmir_analysis_new(int sampleRate) { return new FrameAnalysis(sampleRate); }

EMSCRIPTEN_KEEPALIVE void skelmir_analysis_delete(FrameAnalysis* analysis) { delete analysis; }

EMSCRIPTEN_KEEPALIVE int skelmir_analysis_reach(const FrameAnalysis* analysis) {
    return static_cast<int>(analysis->reach());
}

// The AudioFrame of a window of sound, given as to skelmir_engine_draw.
EMSCRIPTEN_KEEPALIVE void skelmir_analysis_fill(FrameAnalysis* analysis, const float* stereo, int count, int centre,
                                                std::uint32_t positionMs, AudioFrame* frame) {
    analysis->analyse(windowOf(stereo, count, centre, positionMs), *frame);
}

// --- The host's frame clock --------------------------------------------

// Frame n's centre sample and position in the track, as a render or
// `analyze --dump` gives them. Whole numbers carried in doubles.
EMSCRIPTEN_KEEPALIVE double skelmir_center_sample(double frame, int sampleRate, int fps) {
    const skelmir::host::FrameClock clock{sampleRate, fps, 0, 0};
    return static_cast<double>(clock.centerSample(static_cast<std::int64_t>(frame)));
}

// Frames that cover a track of `samples` samples.
EMSCRIPTEN_KEEPALIVE double skelmir_frame_count(double samples, int sampleRate, int fps) {
    const skelmir::host::FrameClock clock{sampleRate, fps, 0, static_cast<std::int64_t>(samples)};
    return static_cast<double>(clock.frameCount());
}

EMSCRIPTEN_KEEPALIVE std::uint32_t skelmir_position_ms(double frame, int sampleRate, int fps) {
    const skelmir::host::FrameClock clock{sampleRate, fps, 0, 0};
    return clock.positionMs(static_cast<std::int64_t>(frame));
}

// --- The demo's music ---------------------------------------------------

// `skelmir demo`'s music, made by the same code: interleaved stereo at
// *sampleRate, *frames sample frames, in memory the caller frees; null when
// there is no memory for it.
EMSCRIPTEN_KEEPALIVE float* skelmir_demo_song(int* frames, int* sampleRate) {
    const std::vector<float> song = skelmir::host::synthesizeDemoSong();
    auto* out = static_cast<float*>(std::malloc(song.size() * sizeof(float)));
    if (out == nullptr) return nullptr;
    std::memcpy(out, song.data(), song.size() * sizeof(float));
    *frames = static_cast<int>(song.size() / 2);
    *sampleRate = skelmir::host::kDemoSampleRate;
    return out;
}

}  // extern "C"
