// What is laid under and over the plug-in's picture: a background image
// (PNG or JPEG, scaled to cover the frame) that the picture is added to,
// and a title and subtitle drawn with a real font. Both are made once, at
// the output's size, before the first frame; laying them on is
// host/picture/layers.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/outputs/title_layout.h"
#include "host/picture/layers.h"

namespace skelmir::host {

// Throws HostError naming `path` unless it is a file that can be read (not
// a folder, a named pipe, a device): checked before anything is written.
void checkBackgroundFile(const std::string& path);

// The most pixels a background may have: 64 megapixels (8000x8000), as
// large as photos come, decoded in at most half a gigabyte.
inline constexpr std::uint64_t kLargestBackgroundPixels = 64000000;

// `path` scaled to cover width x height (the shorter way fits, the longer
// is cropped about the middle), as 0x00RRGGBB pixels; of an animated PNG,
// its first frame. Throws HostError naming the file when it is missing, not
// a PNG or JPEG image, or larger than kLargestBackgroundPixels.
std::vector<std::uint32_t> loadBackground(const std::string& path, int width, int height);

// White text with a soft dark shadow, the subtitle smaller under the title,
// laid out by layoutFrameTitle (title_layout.h) inside titleArea
// (host/picture/title_rules.h: the part of the frame that vertical-video
// sites leave uncovered, a margin in from the edges of other frames); what
// it had to cut or leave out is said as a warning. Throws HostError when
// the font cannot be read.
TitleLayer makeTitleLayer(const std::string& title, const std::string& subtitle, int width, int height);

// The same text laid out as a title is (lines between '\n'), `pixels`
// high or smaller where it does not fit `area`.
TitleLayer makeTextLayer(const std::string& text, int pixels, const TitleArea& area, int width, int height);

// A caption along the bottom left of a width x height frame: lines
// between '\n', each about a twentieth of its shorter side high (smaller
// where it would not fit), its rows only drawn.
TitleLayer makeCaptionLayer(const std::string& text, int width, int height);

}  // namespace skelmir::host
