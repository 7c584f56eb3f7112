// What a render writes: the kind of output, told by its name, and the
// picture and sound that go into it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/sources/loudness.h"
#include "host/outputs/encoding.h"

namespace skelmir::host {

enum class OutputKind { Mp4, Webm, Mov, Y4m, Png, PngSequence };

// ".mp4", ".webm", ".mov", ".y4m", ".png" or "a PNG folder", for messages.
const char* outputKindName(OutputKind kind);

// Video files with sound.
inline bool isEncodedVideo(OutputKind kind) {
    return kind == OutputKind::Mp4 || kind == OutputKind::Webm || kind == OutputKind::Mov;
}

struct VideoOutput {
    OutputKind kind = OutputKind::Mp4;
    std::string path;  // file, or folder for a sequence
    int width = 1280;
    int height = 720;
    int fps = 60;
    // Where the plug-in draws; 0: at width x height.
    int drawWidth = 0;
    int drawHeight = 0;
    // Laid under and over the picture (overlay.h), and transparency
    // (alpha.h).
    std::string background;
    std::string title;
    std::string subtitle;
    bool alpha = false;
    // For video: the track whose audio goes into the file, and the stretch
    // (in the track's samples), as long as the picture: silent where the
    // track ends or stops decoding (padded to durationSeconds).
    std::string audioPath;
    double durationSeconds = 0.0;
    std::int64_t startSample = 0;
    std::int64_t sampleCount = -1;  // negative: to the end of the track
    // FFmpeg filters for the sound, before it is resampled (may be empty).
    std::string audioFilters;
    // Filled by the encoder when audioFilters measure the sound it takes.
    std::shared_ptr<Loudness> loudnessAfter;
    // For .mp4, .webm and .mov: how (see chooseEncoding).
    Encoding encoding;
};

// Decides the kind from the name: an existing folder or a trailing '/' is a
// PNG sequence, else by extension .mp4, .webm, .y4m, .png. Throws a usage
// error.
OutputKind outputKindOf(const std::string& path);

// Throws HostError when `path` is a named pipe and `kind` cannot be written
// into one: .mp4 and .mov go back to the front of the file to write their
// index when the rest is done.
void checkStreamable(const std::string& path, OutputKind kind);

}  // namespace skelmir::host
