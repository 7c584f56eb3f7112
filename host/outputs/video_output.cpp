/*
 * Tells the kind of output from a path, names each kind for messages, and refuses named pipes for
 * the kinds that must seek. The kind outputKindOf returns can go with the same path to
 * checkStreamable, which throws or returns quietly. Nothing is kept between calls, and the output
 * is not opened here.
 */
#include "host/outputs/video_output.h"

#include <sys/stat.h>

#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace skelmir::host {

namespace {

// `tail` has to be lower case: only `text` is folded, and only A to Z, so "CLIP.MP4" matches
// ".mp4".
bool endsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char a = text[text.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

}  // namespace

const char* outputKindName(OutputKind kind) {
    switch (kind) {
        case OutputKind::Mp4:
            return ".mp4";
        case OutputKind::Webm:
            return ".webm";
        case OutputKind::Mov:
            return ".mov";
        case OutputKind::Y4m:
            return ".y4m";
        case OutputKind::Png:
            return ".png";
        case OutputKind::PngSequence:
            return "a PNG folder";
    }
    return "?";
}

void checkStreamable(const std::string& path, OutputKind kind) {
    if (kind != OutputKind::Mp4 && kind != OutputKind::Mov) return;
    if (fileKindOf(path) != FileKind::Fifo) return;
    throw HostError("cannot write " + path + ": it is a named pipe, and " + outputKindName(kind) +
                    " needs a file it can seek in; write .webm or .y4m into a pipe, or name a file");
}

OutputKind outputKindOf(const std::string& path) {
    struct stat st {};
    // The folder test comes before the extensions, so an existing folder named "take.mp4" still
    // means a PNG sequence. A path that does not exist yet fails stat and is judged by its ending.
    if (!path.empty() && (path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
        return OutputKind::PngSequence;
    }
    if (endsWith(path, ".mp4")) return OutputKind::Mp4;
    if (endsWith(path, ".webm")) return OutputKind::Webm;
    if (endsWith(path, ".mov")) return OutputKind::Mov;
    if (endsWith(path, ".y4m")) return OutputKind::Y4m;
    if (endsWith(path, ".png")) return OutputKind::Png;
    throw usageError("cannot tell what to write for " + path +
                     ": name a .mp4, .webm, .mov, .y4m or .png file, or a folder (ending in /) for PNG frames");
}

}  // namespace skelmir::host
