// What is laid under and over the plug-in's picture: a background image
// (PNG or JPEG, scaled to cover the frame) that the picture is added to,
// and a title and subtitle drawn with a real font. Both are made once, at
// the output's size, before the first frame; laying them on is
// host/picture/layers.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/picture/layers.h"

namespace skelmir::host {

// The font titles are drawn with (Debian's fonts-dejavu-core).
inline constexpr const char* kTitleFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// `path` scaled to cover width x height (the shorter way fits, the longer
// is cropped about the middle), as 0x00RRGGBB pixels. Throws HostError
// naming the file when it is missing or not a PNG or JPEG image.
std::vector<std::uint32_t> loadBackground(const std::string& path, int width, int height);

// Where titles go: inside the part of the frame that vertical-video sites
// leave uncovered (their buttons down the right and their captions along
// the bottom), and a margin in from the edges of other frames.
struct TitleArea {
    int left, top, maxWidth;
};
TitleArea titleArea(int width, int height);

// White text with a soft dark shadow, the subtitle smaller under the title.
// Throws HostError when the font cannot be read.
TitleLayer makeTitleLayer(const std::string& title, const std::string& subtitle, int width, int height);

// One line of the same text, `pixels` high (smaller where it would be wider
// than `maxWidth`), its baseline at row `baseline`, from column `left`.
TitleLayer makeTextLayer(const std::string& text, int pixels, int left, int baseline, int maxWidth, int width,
                         int height);

// A caption along the bottom left of a width x height frame: lines
// between '\n', each about a twentieth of its shorter side high (smaller
// where it would not fit), its rows only drawn.
TitleLayer makeCaptionLayer(const std::string& text, int width, int height);

}  // namespace skelmir::host
