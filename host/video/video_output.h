// What a render writes: the kind of output, told by its name, and the
// picture and sound that go into it.
#pragma once

#include <string>

namespace skelmir::host {

enum class OutputKind { Mp4, Webm, Y4m, Png, PngSequence };

struct VideoOutput {
    OutputKind kind = OutputKind::Mp4;
    std::string path;  // file, or folder for a sequence
    int width = 1280;
    int height = 720;
    int fps = 60;
    // For video: the track whose audio goes into the file, and the stretch:
    // from startSeconds, as long as the picture (silent where the track
    // ends or stops decoding).
    std::string audioPath;
    double startSeconds = 0.0;
    double durationSeconds = 0.0;
};

// Decides the kind from the name: an existing folder or a trailing '/' is a
// PNG sequence, else by extension .mp4, .webm, .y4m, .png. Throws a usage
// error.
OutputKind outputKindOf(const std::string& path);

}  // namespace skelmir::host
