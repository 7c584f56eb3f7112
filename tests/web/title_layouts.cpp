// The native side of the page's title test: the title and subtitle laid
// out as `render` lays them out (host/outputs/title_layout.h), printed as
// JSON for the browser test to compare the page's layout with.
//
//   skelmir_title_layouts WIDTH HEIGHT TITLE SUBTITLE
//
// {"shadow": 2, "lines": [{"text": "...", "pixels": 43, "subtitle": false,
//   "rightToLeft": false, "baseline": 91, "x": [64, 96, ...]}, ...]}
// where x holds the pixel each glyph is drawn from, left to right.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/outputs/title_layout.h"

namespace {

using namespace skelmir::host;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json(const TitleLayout& layout) {
    std::string out = "{\"shadow\": " + std::to_string(layout.shadow) + ", \"lines\": [";
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const TitleLine& line = layout.lines[i];
        out += std::string(i ? ", " : "") + "{\"text\": " + quoted(line.text) +
               ", \"pixels\": " + std::to_string(line.pixels) + ", \"subtitle\": " + (line.subtitle ? "true" : "false") +
               ", \"rightToLeft\": " + (line.rightToLeft ? "true" : "false") +
               ", \"baseline\": " + std::to_string(line.baseline) + ", \"x\": [";
        for (std::size_t g = 0; g < line.glyphs.size(); ++g) {
            out += (g ? ", " : "") + std::to_string((line.glyphs[g].x + 32) >> 6);
        }
        out += "]}";
    }
    out += "], \"warnings\": [";
    for (std::size_t i = 0; i < layout.warnings.size(); ++i) out += (i ? ", " : "") + quoted(layout.warnings[i]);
    return out + "]}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT TITLE SUBTITLE\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "%s: %s x %s is not a frame size\n", argv[0], argv[1], argv[2]);
        return 2;
    }
    try {
        TitleFont font;
        const TitleLayout layout = layoutFrameTitle(font, argv[3], argv[4], width, height);
        std::printf("%s\n", json(layout).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
