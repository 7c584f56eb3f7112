// Sizes of pictures: how the command line and the GStreamer element write
// them, and where the plug-in draws a picture of a given size.
#pragma once

#include <string>
#include <vector>

namespace skelmir::host {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Each side of a picture, in pixels.
inline constexpr int kSmallestSide = 16;
inline constexpr int kLargestSide = 8192;

// Parses "WxH" or a size name (sizeNames()); a usage error for anything but
// kSmallestSide to kLargestSide on each side. `option` names the option in
// the message.
Size parseSize(const std::string& text, const std::string& option = "--size");

// The names parseSize takes, for --help: "720p 1080p 1440p 2160p" (16:9),
// each also with "-vertical" (9:16) and "-square".
std::string sizeNames();

// "1280x720".
std::string sizeText(Size size);

// Every name parseSize takes, with its size, in sizeNames()'s order, each
// 16:9 name followed by its -vertical and -square forms.
struct NamedSizeOf {
    std::string name;
    Size size;
};
std::vector<NamedSizeOf> namedSizes();

// Where the plug-in draws a picture of `output`'s size: outputs of
// kScaledFromRows rows or more (where a loud flare's disc, a fifteenth of
// the height across, would pass the plug-in's reach of 48 pixels and show
// the corners of its square) are drawn kDrawRows high, the same shape, and
// scaled up; smaller outputs are drawn as they are.
inline constexpr int kDrawRows = 720;
inline constexpr int kScaledFromRows = 750;
Size drawSizeFor(Size output);

// The rule in one sentence, for --help and the manual pages.
std::string drawSizeRule();

// The draw size a --draw-size option asks for: empty, drawSizeFor's;
// "native", the output's own; else a size (parseSize) of the output's shape.
// `option` names the option in messages.
Size chooseDrawSize(const std::string& text, Size output, const std::string& option = "--draw-size");

// Whether `draw` has the shape of `output`, within 1 %, so that the one can
// be scaled to the other.
bool sameShape(Size draw, Size output);

}  // namespace skelmir::host
