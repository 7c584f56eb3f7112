// The measures every design must pass, the gallery's and the generator's
// alike, with their thresholds. Two kinds:
//   - from the design's numbers: its keys well formed, every map a recipe
//     uses a contraction, every cloud inside the part of the plane the test
//     view shows (the plug-in stops drawing a flare at its first point past
//     the picture's edge, so a cloud that reaches far is cut short);
//   - from the test views of its five recipes as the plug-in draws them at
//     320x240: each shape fills at least a share of its view, spreads
//     both ways (no point, no line) and is not solid within its bounds (no
//     smear), and no two designs are near-duplicates (their shapes overlap
//     by less than half).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/designs/design.h"

namespace skelmir::host {

namespace measures {
// The test views the shape measures read.
inline constexpr int kViewWidth = 320;
inline constexpr int kViewHeight = 240;
// No map may stretch any distance by more than this.
inline constexpr double kMaxStretch = 0.92;
// Every point of every cloud lies in this box: inside what the test view
// shows at 4:3 (x from -0.125 to 1.125, y within 0.375 of the axis).
inline constexpr double kLeftmost = -0.1, kRightmost = 1.1, kFarthestFromAxis = 0.35;
// Lit pixels of a recipe's test view, as a share of the view. (Its 1536
// points light 2 % of it at most.)
inline constexpr double kLeastFill = 0.005;
// How far a shape spreads along its longer and its shorter axis, as a
// share of the view's width: a line has no width, a point no length.
inline constexpr double kLeastLength = 0.3, kLeastWidth = 0.04;
// Lit pixels as a share of the bar of the shape's length and width: a
// solid smear fills its bar.
inline constexpr double kMostDensity = 0.4;
// Two designs' shapes overlap by less than this (see overlapOf).
inline constexpr double kMostOverlap = 0.5;
}  // namespace measures

// The lit pixels of a test view: neither black nor the red of its axes.
struct ShapeMask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> lit;  // 0 or 1, width * height
    int count = 0;
};
ShapeMask shapeMaskOf(const std::uint32_t* testView, int width, int height);
// The pixels lit in either.
ShapeMask unionOf(const ShapeMask& a, const ShapeMask& b);

struct ShapeFigures {
    double fill = 0;    // lit share of the view
    double length = 0;  // spread along the longer axis, share of the width
    double width = 0;   // along the shorter one
    // Lit pixels over those of the bar of its length and width, each taken
    // as at least the least the measures allow.
    double density = 0;
};
// The spreads are those of a bar of even density with the same second
// moments: a straight line of length L has length L and width 0.
ShapeFigures figuresOf(const ShapeMask& mask);

// The share of the lit pixels of both that lie within one pixel of a lit
// pixel of the other: 1 for the same shape, about 0 for shapes apart.
double overlapOf(const ShapeMask& a, const ShapeMask& b);

// A design's five recipes' test views, and all five together.
struct DesignViews {
    std::array<ShapeMask, kRecipeCount> recipes;
    ShapeMask all;
};
DesignViews designViewsOf(std::array<ShapeMask, kRecipeCount> recipes);

// What is wrong with a design, one sentence each; empty when it passes.
// Its name, description, decay, pair texts and recipes:
std::vector<std::string> formProblems(const Design& design);
// Its maps and clouds (needs a well-formed design):
std::vector<std::string> reachProblems(const Design& design);
// Its shapes:
std::vector<std::string> shapeProblems(const DesignViews& views);
// With another design: empty when the two are distinct.
std::string likenessProblem(const std::string& name, const DesignViews& views, const std::string& otherName,
                            const DesignViews& other);

// How far the cloud of a recipe reaches, and the most a map it uses
// stretches: what reachProblems judges.
struct Reach {
    double left = 0, right = 0, farthestFromAxis = 0;
    double stretch = 0;
};
Reach reachOf(const std::array<MapPair, kPairCount>& pairs, const std::string& recipe);

}  // namespace skelmir::host
