// Where titles go and how large they are: the rules the native layout
// (host/outputs/title_layout.h) and the page's (js/title-layout.js, which
// reads these through js/facts.js) both follow. Nothing here needs a font.
#pragma once

#include <algorithm>

namespace skelmir::host {

// Where titles go, in pixels of the frame; the text and its shadow stay
// inside.
struct TitleArea {
    int left, top, maxWidth, maxHeight;
};

// An area as shares of the frame's width (left, width) and height (top,
// height).
struct TitleAreaShares {
    double left, top, width, height;
};

// Vertical frames: below the top bar, left of the column of buttons, far
// above the caption and channel name at the bottom that vertical-video
// sites lay over the picture.
inline constexpr TitleAreaShares kVerticalTitleArea = {0.06, 0.14, 0.72, 0.30};
// Other frames: a margin in from the edges.
inline constexpr TitleAreaShares kTitleArea = {0.05, 0.07, 0.90, 0.40};

inline TitleArea titleArea(int width, int height) {
    const TitleAreaShares& s = height > width ? kVerticalTitleArea : kTitleArea;
    return {static_cast<int>(width * s.left), static_cast<int>(height * s.top), static_cast<int>(width * s.width),
            static_cast<int>(height * s.height)};
}

// The sizes the title and the subtitle start from, in thousandths of the
// frame's shorter side.
inline constexpr int kTitlePerMille = 60;
inline constexpr int kSubtitlePerMille = 36;

struct TitlePixels {
    int title, subtitle;
};

inline TitlePixels titlePixels(int width, int height) {
    const int shorter = std::min(width, height);
    return {shorter * kTitlePerMille / 1000, shorter * kSubtitlePerMille / 1000};
}

// Below this a line is no longer read as a title.
inline constexpr int kSmallestTitlePixels = 8;
// Each try at a smaller size is this much of the last; no part is made
// smaller than its start divided by kTitleShrinkLimit.
inline constexpr double kTitleShrinkStep = 0.9;
inline constexpr int kTitleShrinkLimit = 2;
// Lines each of the title and the subtitle may take, unless its newlines
// make more.
inline constexpr int kTitleLines = 2;
// The shadow's offset is the larger start size divided by this, 1 pixel at
// the least.
inline constexpr int kTitleShadowDivisor = 16;
// What a cut line ends with (U+2026).
inline constexpr const char* kTitleEllipsis = "\xE2\x80\xA6";

}  // namespace skelmir::host
