#include "host/outputs/title_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fribidi.h>
#include <raqm.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

// One UTF-8 character at `at`, moving past it; U+FFFD and false for bytes
// that are not UTF-8 (a stray byte, a cut sequence, an overlong form, a
// surrogate, past U+10FFFF).
bool nextCodePoint(const std::string& text, std::size_t& at, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    const int more = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    c = 0xFFFD;
    if (more < 0) return false;
    char32_t value = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return false;
        value = (value << 6) | (byte(at++) & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (value < kLeast[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    c = value;
    return true;
}

std::u32string decode(const std::string& text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c;
        nextCodePoint(text, at, c);
        out.push_back(c);
    }
    return out;
}

std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string codePointName(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// A control character as a message says it.
std::string controlName(char32_t c) {
    switch (c) {
        case '\t':
            return "a tab (U+0009)";
        case '\r':
            return "a carriage return (U+000D)";
        default:
            return "the control character " + codePointName(c);
    }
}

std::string trimEnd(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The paragraph's direction, from its first letter of a strong direction
// (FriBidi's rule); left to right when it has none.
bool isRightToLeft(const std::string& paragraph) {
    const std::u32string text = decode(paragraph);
    if (text.empty()) return false;
    std::vector<FriBidiCharType> types(text.size());
    fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(text.data()), static_cast<FriBidiStrIndex>(text.size()),
                           types.data());
    return fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(text.size())) == FRIBIDI_PAR_RTL;
}

}  // namespace

struct TitleFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TitleFont::TitleFont() : face_(std::make_unique<Face>()) {
    if (FT_Init_FreeType(&face_->library) != 0) throw HostError("cannot start FreeType");
    if (FT_New_Face(face_->library, kTitleFont, 0, &face_->face) != 0) {
        FT_Done_FreeType(face_->library);
        throw HostError(std::string("cannot read the title font ") + kTitleFont +
                        " (Debian: apt-get install fonts-dejavu-core)");
    }
}

TitleFont::~TitleFont() {
    FT_Done_Face(face_->face);
    FT_Done_FreeType(face_->library);
}

unsigned TitleFont::glyphOf(char32_t c) const { return FT_Get_Char_Index(face_->face, c); }

void checkTitleText(const std::string& text, const std::string& option) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c;
        if (!nextCodePoint(text, at, c)) {
            throw usageError(option + " is not UTF-8 text (byte " + std::to_string(at) +
                             "); write it in UTF-8, as a UTF-8 terminal does");
        }
        if (c == '\n') continue;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            throw usageError(option + " holds " + controlName(c) +
                             ", which cannot be drawn: a newline breaks the line, other control characters are "
                             "refused");
        }
    }
}

namespace {

// Text shaped at one size in one direction.
struct Shaped {
    std::vector<raqm_glyph_t> glyphs;  // left to right as seen
    long width = 0;                    // 1/64 pixel
};

class Shaper {
public:
    Shaper(FT_Face face, int pixels) : face_(face), pixels_(pixels) {}

    int pixels() const { return pixels_; }

    Shaped shape(const std::string& text, bool rightToLeft) const {
        Shaped out;
        if (text.empty()) return out;
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels_));
        raqm_t* rq = raqm_create();
        if (rq == nullptr) throw HostError("cannot lay out the title (libraqm)");
        const bool ok = raqm_set_text_utf8(rq, text.data(), text.size()) &&
                        raqm_set_freetype_face(rq, face_) &&
                        raqm_set_par_direction(rq, rightToLeft ? RAQM_DIRECTION_RTL : RAQM_DIRECTION_LTR) &&
                        raqm_layout(rq);
        std::size_t count = 0;
        const raqm_glyph_t* glyphs = ok ? raqm_get_glyphs(rq, &count) : nullptr;
        if (glyphs != nullptr) out.glyphs.assign(glyphs, glyphs + count);
        raqm_destroy(rq);
        if (!ok) throw HostError("cannot lay out the title (libraqm)");
        for (const raqm_glyph_t& g : out.glyphs) out.width += g.x_advance;
        return out;
    }

    long width(const std::string& text, bool rightToLeft) const { return shape(text, rightToLeft).width; }

    // Whether `text` is no wider than `room`. A long text is shaped from a
    // start twice as long each time, so that one far too wide is told
    // without shaping all of it (shaping grows faster than the text).
    bool fits(const std::string& text, bool rightToLeft, long room) const {
        for (std::size_t span = 64;; span *= 2) {
            const std::size_t end = characterEnd(text, span);
            if (width(text.substr(0, end), rightToLeft) > room) return false;
            if (end == text.size()) return true;
        }
    }

    // `at`, or the end of the character it falls in, or the text's end.
    static std::size_t characterEnd(const std::string& text, std::size_t at) {
        at = std::min(at, text.size());
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        return at;
    }

    // Where `text` may be broken without splitting a character and its
    // marks (HarfBuzz's clusters), as byte offsets after 0, ascending,
    // text.size() last.
    std::vector<std::size_t> boundaries(const std::string& text, bool rightToLeft) const {
        std::set<std::size_t> at = {text.size()};
        for (const raqm_glyph_t& g : shape(text, rightToLeft).glyphs) {
            if (g.cluster > 0 && g.cluster < text.size()) at.insert(g.cluster);
        }
        return {at.begin(), at.end()};
    }

    // The longest start of `text` cut at a boundary that is no wider than
    // `room`, as a byte count; at least one cluster.
    std::size_t longestFitting(const std::string& text, bool rightToLeft, long room,
                               const std::string& tail = "") const {
        // Only as much of a long text as may fit is shaped: a start twice
        // as long each time, until it is too wide.
        std::size_t span = 64;
        while (span < text.size() && width(text.substr(0, characterEnd(text, span)), rightToLeft) <= room) span *= 2;
        const std::string head = text.substr(0, characterEnd(text, span));
        std::vector<std::size_t> cuts = boundaries(head, rightToLeft);
        if (head.size() < text.size() && cuts.size() > 1) cuts.pop_back();  // the head's end is no boundary
        std::size_t low = 0, high = cuts.size();  // cuts[low - 1] fits; cuts[high] does not
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (width(trimEnd(text.substr(0, cuts[mid])) + tail, rightToLeft) <= room) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low == 0 ? cuts.front() : cuts[low - 1];
    }

    // Height of a line and where its baseline lies in it, whole pixels.
    int lineHeight() const {
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels_));
        return static_cast<int>((face_->size->metrics.height + 63) >> 6);
    }
    int ascender() const {
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels_));
        return static_cast<int>((face_->size->metrics.ascender + 63) >> 6);
    }

private:
    FT_Face face_;
    int pixels_;
};

struct Line {
    std::string text;
    bool rightToLeft = false;
};

// Words with the spaces after them; leading spaces are a word of their own.
std::vector<std::string> wordsOf(const std::string& paragraph) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < paragraph.size();) {
        std::size_t end = paragraph.find(' ', start);
        end = end == std::string::npos ? paragraph.size() : paragraph.find_first_not_of(' ', end);
        if (end == std::string::npos) end = paragraph.size();
        words.push_back(paragraph.substr(start, end - start));
        start = end;
    }
    return words;
}

// One paragraph broken into lines no wider than `room`: at spaces, and
// inside a word only when the word alone is wider. Stops once there are
// more than `most` lines: those are enough to tell that it does not fit.
void wrapParagraph(const Shaper& shaper, const std::string& paragraph, long room, std::size_t most,
                   std::vector<Line>& lines) {
    const bool rtl = isRightToLeft(paragraph);
    const std::size_t first = lines.size();
    std::string line;
    for (const std::string& word : wordsOf(paragraph)) {
        if (lines.size() > most) return;
        if (shaper.fits(trimEnd(line + word), rtl, room)) {
            line += word;
            continue;
        }
        if (!trimEnd(line).empty()) lines.push_back({trimEnd(line), rtl});
        line = word;
        while (lines.size() <= most && !shaper.fits(trimEnd(line), rtl, room)) {
            const std::size_t cut = shaper.longestFitting(line, rtl, room);
            lines.push_back({trimEnd(line.substr(0, cut)), rtl});
            line = line.substr(cut);
        }
    }
    if (!trimEnd(line).empty() || lines.size() == first) lines.push_back({trimEnd(line), rtl});
}

std::vector<std::string> paragraphsOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The title or the subtitle at one size.
struct Part {
    std::string option;  // "--title"
    std::string text;
    int startPixels = 0;
    std::size_t maxLines = kTitleLines;
    int pixels = 0;
    std::vector<Line> lines;
    bool cut = false;

    int smallest() const { return std::max(kSmallestTitlePixels, startPixels / kTitleShrinkLimit); }
    bool fits() const { return lines.size() <= maxLines; }
};

void wrapPart(FT_Face face, Part& part, long room) {
    part.lines.clear();
    part.cut = false;
    if (part.text.empty()) return;
    const Shaper shaper(face, part.pixels);
    for (const std::string& paragraph : paragraphsOf(part.text)) {
        if (part.lines.size() > part.maxLines) break;
        wrapParagraph(shaper, paragraph, room, part.maxLines, part.lines);
    }
}

int heightOf(FT_Face face, const std::vector<Part>& parts) {
    int height = 0;
    for (const Part& part : parts) height += static_cast<int>(part.lines.size()) * Shaper(face, part.pixels).lineHeight();
    return height;
}

// Ends the part's last line with an ellipsis, the line cut short as far
// as it must be to take it.
void endWithEllipsis(FT_Face face, Part& part, long room) {
    if (part.lines.empty()) return;
    Line& last = part.lines.back();
    const Shaper shaper(face, part.pixels);
    const std::size_t keep = shaper.width(last.text + kTitleEllipsis, last.rightToLeft) <= room
                                 ? last.text.size()
                                 : shaper.longestFitting(last.text, last.rightToLeft, room, kTitleEllipsis);
    last.text = trimEnd(last.text.substr(0, keep)) + kTitleEllipsis;
    part.cut = true;
}

}  // namespace

namespace {

// The title and the subtitle, each at its start size with room for its
// lines.
std::vector<Part> partsOf(const std::string& title, const std::string& subtitle, int titlePixels,
                          int subtitlePixels) {
    std::vector<Part> parts;
    for (const auto& [option, text, pixels] :
         {std::tuple{"--title", &title, titlePixels}, std::tuple{"--subtitle", &subtitle, subtitlePixels}}) {
        Part part;
        part.option = option;
        part.text = *text;
        part.startPixels = std::max(kSmallestTitlePixels, pixels);
        part.pixels = part.startPixels;
        part.maxLines = std::max<std::size_t>(kTitleLines, paragraphsOf(*text).size());
        parts.push_back(part);
    }
    return parts;
}

// Wrapped, then smaller step by step, down to each part's smallest; still
// too much there, each part cut to its lines, then lines taken off the
// bottom until the block fits.
void fitParts(FT_Face face, std::vector<Part>& parts, long room, int roomHeight) {
    for (double scale = 1.0;; scale *= kTitleShrinkStep) {
        bool smallest = true;
        for (Part& part : parts) {
            part.pixels = std::max(part.smallest(), static_cast<int>(part.startPixels * scale));
            smallest = smallest && part.pixels == part.smallest();
            wrapPart(face, part, room);
        }
        const bool fit = std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.fits(); }) &&
                         heightOf(face, parts) <= roomHeight;
        if (fit) return;
        if (smallest) break;
    }
    for (Part& part : parts) {
        if (part.fits()) continue;
        part.lines.resize(part.maxLines);
        endWithEllipsis(face, part, room);
    }
    while (heightOf(face, parts) > roomHeight) {
        Part& last = !parts[1].lines.empty() ? parts[1] : parts[0];
        if (last.lines.empty()) break;
        last.lines.pop_back();
        endWithEllipsis(face, last, room);
        if (last.lines.empty()) last.cut = true;
    }
}

std::string cutWarning(const Part& part, const std::string& frameName) {
    const std::string shown = part.lines.empty() ? std::string() : part.lines.back().text;
    return part.option + " does not fit a " + frameName + " frame, even at " + std::to_string(part.pixels) +
           " pixels on " + std::to_string(part.maxLines) + " lines: " +
           (part.lines.empty() ? "there is no room for it, and it is left out"
                               : "it is cut, its last line reads \"" + shown + "\"");
}

// One line's glyphs on their pixels, from the area's left or, for a
// right-to-left paragraph, ending at its right; what the font lacks into
// `missing`.
TitleLine placeLine(const Shaper& shaper, const Line& line, const Part& part, bool subtitle, const TitleArea& area,
                    long room, int top, std::set<char32_t>& missing) {
    TitleLine placed;
    placed.text = line.text;
    placed.pixels = part.pixels;
    placed.rightToLeft = line.rightToLeft;
    placed.subtitle = subtitle;
    placed.baseline = top + shaper.ascender();
    const Shaped shaped = shaper.shape(line.text, line.rightToLeft);
    long x = static_cast<long>(area.left) * 64;
    if (line.rightToLeft) x += room - shaped.width;
    const long baseline = static_cast<long>(placed.baseline) * 64;
    for (const raqm_glyph_t& g : shaped.glyphs) {
        if (g.index == 0) {
            std::size_t at = g.cluster;
            char32_t c;
            nextCodePoint(line.text, at, c);
            missing.insert(c);
        } else {
            placed.glyphs.push_back({g.index, x + g.x_offset, baseline - g.y_offset, g.cluster});
        }
        x += g.x_advance;
    }
    return placed;
}

std::string missingWarning(const Part& part, const std::set<char32_t>& missing) {
    std::string list;
    int shown = 0;
    for (char32_t c : missing) {
        if (shown++ == 5) {
            list += " and " + std::to_string(missing.size() - 5) + " more";
            break;
        }
        list += (list.empty() ? "" : ", ") + codePointName(c) + " \"" + encode(c) + "\"";
    }
    return part.option + ": the title font (" + kTitleFontName + ") has no glyph for " + list + "; " +
           (missing.size() == 1 ? "it is" : "they are") + " left out";
}

}  // namespace

TitleLayout layoutTitle(TitleFont& font, const std::string& title, const std::string& subtitle, const TitleArea& area,
                        int titlePixels, int subtitlePixels, const std::string& frameName) {
    FT_Face face = font.face().face;
    TitleLayout layout;
    std::vector<Part> parts = partsOf(title, subtitle, titlePixels, subtitlePixels);
    // The shadow falls right of and below the text: room is left for it.
    layout.shadow = std::max(1, std::max(parts[0].startPixels, parts[1].startPixels) / kTitleShadowDivisor);
    const long room = static_cast<long>(area.maxWidth - layout.shadow) * 64;
    fitParts(face, parts, room, area.maxHeight - layout.shadow);
    // Line under line from the area's top.
    std::set<char32_t> missing[2];
    int top = area.top;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (parts[p].cut) layout.warnings.push_back(cutWarning(parts[p], frameName));
        const Shaper shaper(face, parts[p].pixels);
        for (const Line& line : parts[p].lines) {
            layout.lines.push_back(placeLine(shaper, line, parts[p], p == 1, area, room, top, missing[p]));
            top += shaper.lineHeight();
        }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (!missing[p].empty()) layout.warnings.push_back(missingWarning(parts[p], missing[p]));
    }
    return layout;
}

TitleLayout layoutFrameTitle(TitleFont& font, const std::string& title, const std::string& subtitle, int width,
                             int height) {
    const TitlePixels pixels = titlePixels(width, height);
    return layoutTitle(font, title, subtitle, titleArea(width, height), pixels.title, pixels.subtitle,
                       std::to_string(width) + "x" + std::to_string(height));
}

void drawTitle(TitleFont& font, const TitleLayout& layout, const TitleArea& area, std::vector<std::uint8_t>& coverage,
               int width, int height) {
    FT_Face face = font.face().face;
    const int left = std::max(0, area.left), top = std::max(0, area.top);
    const int right = std::min(width, area.left + area.maxWidth - layout.shadow);
    const int bottom = std::min(height, area.top + area.maxHeight - layout.shadow);
    for (const TitleLine& line : layout.lines) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(line.pixels));
        for (const PlacedGlyph& g : line.glyphs) {
            if (FT_Load_Glyph(face, g.index, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = face->glyph;
            const int x0 = static_cast<int>((g.x + 32) >> 6) + slot->bitmap_left;
            const int y0 = static_cast<int>((g.y + 32) >> 6) - slot->bitmap_top;
            for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
                const int y = y0 + static_cast<int>(row);
                if (y < top || y >= bottom) continue;
                for (unsigned col = 0; col < slot->bitmap.width; ++col) {
                    const int x = x0 + static_cast<int>(col);
                    if (x < left || x >= right) continue;
                    std::uint8_t& c = coverage[static_cast<std::size_t>(y) * width + x];
                    c = std::max(c, slot->bitmap.buffer[row * static_cast<unsigned>(slot->bitmap.pitch) + col]);
                }
            }
        }
    }
}

}  // namespace skelmir::host
