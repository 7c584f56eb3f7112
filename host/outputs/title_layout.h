// Titles as text is written: shaped and put in order by libraqm (HarfBuzz
// and FriBidi), so that Arabic is joined and right-to-left scripts read
// from the right; broken onto lines that fit the title's area, made smaller
// when they do not, and cut with an ellipsis when even that is not enough.
// Nothing is drawn outside the area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/title_rules.h"

namespace skelmir::host {

// The font titles are drawn with (Debian's fonts-dejavu-core).
inline constexpr const char* kTitleFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kTitleFontName = "DejaVu Sans Bold";

// Throws a usage error naming `option` when `text` is not UTF-8 or holds a
// control character other than a newline (a tab, a carriage return...): a
// newline breaks the line, and the others cannot be drawn.
void checkTitleText(const std::string& text, const std::string& option);

// The title font, open for a layout and its drawing.
class TitleFont {
public:
    // Throws HostError when the font cannot be read.
    TitleFont();
    ~TitleFont();
    TitleFont(const TitleFont&) = delete;
    TitleFont& operator=(const TitleFont&) = delete;

    // The font's glyph for `c` on its own, unshaped; 0 when it has none.
    unsigned glyphOf(char32_t c) const;

    struct Face;
    Face& face() { return *face_; }

private:
    std::unique_ptr<Face> face_;
};

// A glyph where it is drawn: its index in the font, its origin in 1/64
// pixel from the frame's top left, and the byte of its line's text it
// comes from.
struct PlacedGlyph {
    unsigned index = 0;
    long x = 0, y = 0;
    std::uint32_t cluster = 0;
};

struct TitleLine {
    std::string text;  // in the order it is written (logical)
    int pixels = 0;    // the font's size
    bool rightToLeft = false;
    bool subtitle = false;
    int baseline = 0;                 // pixels from the frame's top
    std::vector<PlacedGlyph> glyphs;  // as seen, left to right
};

struct TitleLayout {
    std::vector<TitleLine> lines;  // the title's, then the subtitle's
    int shadow = 1;                // the shadow's offset, pixels
    // For the user: what was cut, which characters the font has no glyph
    // for (they are left out: no boxes are drawn).
    std::vector<std::string> warnings;
};

// The title (at most kTitleLines lines, or as many as its newlines make)
// and the subtitle under it (the same), from `titlePixels` and
// `subtitlePixels` high down to kTitleShrinkLimit times smaller where they
// do not fit `area` (title_rules.h); cut with an ellipsis at that size
// where they still do not. `frameName` ("640x360") is for the warnings.
TitleLayout layoutTitle(TitleFont& font, const std::string& title, const std::string& subtitle, const TitleArea& area,
                        int titlePixels, int subtitlePixels, const std::string& frameName);

// The title and subtitle of a width x height frame: in its titleArea, from
// its titlePixels (title_rules.h).
TitleLayout layoutFrameTitle(TitleFont& font, const std::string& title, const std::string& subtitle, int width,
                             int height);

// Adds the layout's coverage (0..255, width x height) into `coverage`;
// nothing outside `area` less the shadow's offset on the right and below,
// so that the shadow stays inside too.
void drawTitle(TitleFont& font, const TitleLayout& layout, const TitleArea& area, std::vector<std::uint8_t>& coverage,
               int width, int height);

}  // namespace skelmir::host
