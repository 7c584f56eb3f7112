// Titles with real text: shaped and put in order (Arabic joined, right to
// left; Hebrew; the two mixed with English), broken at newlines and where
// they are too wide, smaller when they are too long, cut with an ellipsis
// when even that is not enough, and never drawn outside their area.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/outputs/overlay.h"
#include "host/outputs/title_layout.h"

using namespace skelmir::host;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : "\n") + t;
    return out;
}

TitleLayout layout(TitleFont& font, const std::string& title, const std::string& subtitle, int width, int height) {
    return layoutFrameTitle(font, title, subtitle, width, height);
}

// The clusters of a line as seen, left to right.
std::vector<std::uint32_t> clusters(const TitleLine& line) {
    std::vector<std::uint32_t> out;
    for (const PlacedGlyph& g : line.glyphs) out.push_back(g.cluster);
    return out;
}

TEST(TitleLayout, TextIsShapedAndPutInOrder) {
    TitleFont font;
    // Arabic (بيت): right to left, the first letter on the right, and
    // joined: its beh takes its initial form, not the glyph of the letter
    // alone. (In سلام lam and alef become one glyph.)
    {
        const TitleLayout l = layout(font, "\u0628\u064a\u062a", "", 640, 360);
        ASSERT_EQ(l.lines.size(), 1u);
        const TitleLine& line = l.lines[0];
        EXPECT_TRUE(line.rightToLeft);
        ASSERT_EQ(line.glyphs.size(), 3u);
        EXPECT_EQ(clusters(line), (std::vector<std::uint32_t>{4, 2, 0}));
        EXPECT_NE(line.glyphs.back().index, font.glyphOf(U'\u0628')) << "the beh is not joined";
        EXPECT_NE(line.glyphs.front().index, font.glyphOf(U'\u062a')) << "the teh is not joined";
        // Set against the area's right edge.
        const TitleArea area = titleArea(640, 360);
        EXPECT_GT(line.glyphs.back().x / 64, area.left + area.maxWidth / 2);
        EXPECT_TRUE(l.warnings.empty());
    }
    // Hebrew (שלום), right to left; English then Hebrew, left to right
    // with the Hebrew word read from its right.
    {
        const TitleLayout l = layout(font, "\u05e9\u05dc\u05d5\u05dd", "Hello \u05e9\u05dc\u05d5\u05dd", 640, 360);
        ASSERT_EQ(l.lines.size(), 2u);
        EXPECT_TRUE(l.lines[0].rightToLeft);
        EXPECT_EQ(clusters(l.lines[0]), (std::vector<std::uint32_t>{6, 4, 2, 0}));
        EXPECT_FALSE(l.lines[1].rightToLeft);
        EXPECT_TRUE(l.lines[1].subtitle);
        EXPECT_EQ(clusters(l.lines[1]), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 12, 10, 8, 6}));
    }
    // A newline breaks the line; the lines stack downwards.
    {
        const TitleLayout l = layout(font, "One\nTwo", "", 640, 360);
        ASSERT_EQ(l.lines.size(), 2u);
        EXPECT_EQ(l.lines[0].text, "One");
        EXPECT_EQ(l.lines[1].text, "Two");
        EXPECT_GT(l.lines[1].glyphs[0].y, l.lines[0].glyphs[0].y);
    }
    // What the font lacks is named and left out, not drawn as a box.
    {
        const TitleLayout l = layout(font, "Go \U0001FAE0", "", 640, 360);
        ASSERT_EQ(l.warnings.size(), 1u);
        EXPECT_TRUE(contains(l.warnings[0], "--title: the title font (DejaVu Sans Bold) has no glyph for U+1FAE0"))
            << l.warnings[0];
        for (const PlacedGlyph& g : l.lines[0].glyphs) EXPECT_NE(g.index, 0u);
        EXPECT_EQ(clusters(l.lines[0]), (std::vector<std::uint32_t>{0, 1, 2}));
    }
}

// What the text in `layer` covers outside `area`: lit pixels, text and
// shadow.
int litOutside(const TitleLayer& layer, const TitleArea& area, int width) {
    int outside = 0;
    for (int y = layer.top; y < layer.bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool lit = (layer.pixels[static_cast<std::size_t>(y - layer.top) * width + x] >> 24) != 0;
            const bool inside =
                x >= area.left && x < area.left + area.maxWidth && y >= area.top && y < area.top + area.maxHeight;
            outside += lit && !inside;
        }
    }
    return outside;
}

std::string repeated(const std::string& word, std::size_t length) {
    std::string out;
    while (out.size() < length) out += word;
    return out.substr(0, length);
}

TEST(TitleLayout, LongTitlesWrapShrinkAndStayInTheirArea) {
    struct Case {
        const char* name;
        std::string title, subtitle;
        int width, height;
        bool cut;  // with an ellipsis and a warning
    };
    const std::string words = "Skelmir plays a long night of music ";
    const std::vector<Case> cases = {
        {"150 characters at 640x360", repeated(words, 150), "", 640, 360, false},
        {"200 characters at 1080x1920", repeated(words, 200), "", 1080, 1920, true},
        {"one word of 150 letters", repeated("abcdefghij", 150), "", 640, 360, false},
        {"one word of 300 letters", repeated("abcdefghij", 300), "", 640, 360, true},
        // Shaped whole, each try took seconds.
        {"one Arabic word of 20000 letters", repeated("\u0628", 40000), "", 640, 360, true},
        {"Arabic, 150 characters", repeated("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645 ", 150), "", 640,
         360, false},
        {"both long", repeated(words, 300), repeated(words, 400), 1280, 720, true},
        {"a long subtitle", "Title", repeated(words, 150), 640, 360, false},
        {"newlines", "One\nTwo\nThree", "a\nb", 640, 360, false},
        {"a frame too low for any line", "Title", "", 4096, 16, true},
    };
    TitleFont font;
    for (const Case& c : cases) {
        const TitleArea area = titleArea(c.width, c.height);
        const TitleLayer layer = makeTitleLayer(c.title, c.subtitle, c.width, c.height);
        EXPECT_EQ(litOutside(layer, area, c.width), 0) << c.name;
        const TitleLayout l = layout(font, c.title, c.subtitle, c.width, c.height);
        const bool cut = std::any_of(l.warnings.begin(), l.warnings.end(),
                                     [](const std::string& w) { return contains(w, "does not fit"); });
        EXPECT_EQ(cut, c.cut) << c.name << "\n" << joined(l.warnings);
        std::vector<std::string> title, subtitle;
        for (const TitleLine& line : l.lines) (line.subtitle ? subtitle : title).push_back(line.text);
        if (c.cut) {
            if (!l.lines.empty()) {
                EXPECT_TRUE(contains(l.lines.back().text, "\u2026")) << c.name;
            }
            continue;
        }
        EXPECT_FALSE(layer.empty()) << c.name;
        // Nothing lost: the lines give the text back (but for the spaces
        // where they break), each part on at most two lines but where
        // newlines make more, at half the size at the least.
        auto letters = [](std::string text) {
            text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\n'; }),
                       text.end());
            return text;
        };
        EXPECT_EQ(letters(joined(title)), letters(c.title)) << c.name;
        EXPECT_EQ(letters(joined(subtitle)), letters(c.subtitle)) << c.name;
        EXPECT_LE(title.size(), std::max<std::size_t>(kTitleLines, std::count(c.title.begin(), c.title.end(), '\n') + 1))
            << c.name;
        const int start = titlePixels(c.width, c.height).title;
        EXPECT_GE(l.lines[0].pixels, start / kTitleShrinkLimit) << c.name;
    }
}

TEST(TitleText, ControlCharactersAndBadUtf8AreRefused) {
    struct Case {
        std::string text;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"Two\nlines", ""},
        {"\u0633\u0644\u0627\u0645 \u05e9\u05dc\u05d5\u05dd \U0001FAE0", ""},
        {"a\tb", "--title holds a tab (U+0009), which cannot be drawn: a newline breaks the line"},
        {"a\r\nb", "--title holds a carriage return (U+000D)"},
        {"a\x1b[31mred", "--title holds the control character U+001B"},
        {"a\u0085b", "--title holds the control character U+0085"},
        {"caf\xe9", "--title is not UTF-8 text"},
        {"\xc0\xaf", "--title is not UTF-8 text"},        // an overlong '/'
        {"\xed\xa0\x80", "--title is not UTF-8 text"},    // a surrogate
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            checkTitleText(c.text, "--title");
        } catch (const std::exception& e) {
            got = e.what();
        }
        if (c.message.empty()) {
            EXPECT_EQ(got, "") << c.text;
        } else {
            EXPECT_TRUE(contains(got, c.message)) << "wanted: " << c.message << "\ngot: " << got;
        }
    }
}

}  // namespace
