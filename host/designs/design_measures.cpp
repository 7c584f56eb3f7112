/*
 * Judges a design in steps: the form of its texts, the reach of its computed point clouds, and the
 * shapes in its drawn test views, which are also compared with another design's. Drawn pixels
 * become masks of lit points, and from these come the figures and overlaps held against the
 * limits. The checks return their complaints as text, empty when there are none. Masks that are
 * combined or compared must have the same size, and a mask's count must match its lit points.
 */
#include "host/designs/design_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skelmir::host {

namespace {

// Takes a share of 1, not of 100: 0.0123 becomes "1.23 %".
std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", 100.0 * share);
    return text;
}

// An infinite reach is printed as "inf".
std::string figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

bool isRecipe(const std::string& recipe) {
    if (recipe.size() != kRecipeLength) return false;
    return std::all_of(recipe.begin(), recipe.end(), [](char c) { return c >= '1' && c <= '7'; });
}

// The recipe keys with the test view's last.
std::vector<std::pair<std::string, std::string>> namedRecipes(const std::array<std::string, kRecipeCount>& recipes,
                                                              const std::string& testRecipe) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int k = 0; k < kRecipeCount; ++k) out.emplace_back(kRecipeKeys[k], recipes[k]);
    out.emplace_back(kTestSetKey, testRecipe);
    return out;
}

// A mask grown by one pixel each way, the diagonals too.
std::vector<std::uint8_t> grown(const ShapeMask& m) {
    // Grows into a fresh mask: in place, new points would be met later in the scan and grow again.
    // A lone point becomes nine, or four in a corner.
    std::vector<std::uint8_t> out(m.lit.size(), 0);
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.lit[static_cast<std::size_t>(y) * m.width + x]) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    // Without the test of u, a point at the right edge would spill into the start
                    // of the next row.
                    if (u >= 0 && u < m.width && v >= 0 && v < m.height) out[static_cast<std::size_t>(v) * m.width + u] = 1;
                }
            }
        }
    }
    return out;
}

int litWithin(const ShapeMask& m, const std::vector<std::uint8_t>& near) {
    int n = 0;
    for (std::size_t i = 0; i < m.lit.size(); ++i) n += m.lit[i] && near[i];
    return n;
}

}  // namespace

// `testView` holds width * height pixels, row by row. The top byte is ignored, and black and pure
// red count as unlit: 0xFF000000 and 0xFFFF0000 are both dark, 0xFF010000 is lit.
ShapeMask shapeMaskOf(const std::uint32_t* testView, int width, int height) {
    ShapeMask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), 0};
    for (std::size_t i = 0; i < mask.lit.size(); ++i) {
        const std::uint32_t rgb = testView[i] & 0xFFFFFFu;
        mask.lit[i] = rgb != 0 && rgb != 0xFF0000u;
        mask.count += mask.lit[i];
    }
    return mask;
}

// Counts afresh, since adding the counts would take shared points twice: 100 and 80 points with 30
// in common make 150.
ShapeMask unionOf(const ShapeMask& a, const ShapeMask& b) {
    ShapeMask out = a;
    out.count = 0;
    for (std::size_t i = 0; i < out.lit.size(); ++i) {
        out.lit[i] = a.lit[i] | b.lit[i];
        out.count += out.lit[i];
    }
    return out;
}

// Measures the shape by the spread of its lit points about their centre, not by a bounding box, so
// a few stray points change little. Length and width are both fractions of the view's width. An
// empty mask returns early, before any division by its count.
ShapeFigures figuresOf(const ShapeMask& m) {
    ShapeFigures f;
    if (m.count == 0 || m.width <= 0) return f;
    f.fill = static_cast<double>(m.count) / static_cast<double>(m.lit.size());
    double sx = 0, sy = 0;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.lit[static_cast<std::size_t>(y) * m.width + x]) sx += x, sy += y;
        }
    }
    const double mx = sx / m.count, my = sy / m.count;
    double xx = 0, yy = 0, xy = 0;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.lit[static_cast<std::size_t>(y) * m.width + x]) continue;
            const double dx = x - mx, dy = y - my;
            xx += dx * dx, yy += dy * dy, xy += dx * dy;
        }
    }
    // The sums become variances and a covariance, whose principal values do not depend on how the
    // shape is tilted. A row of 100 points has a variance of 833.25; times 12 and under the root
    // that is almost 100, so 0.25 of a view 400 wide.
    xx /= m.count, yy /= m.count, xy /= m.count;
    // The two principal variances.
    const double mean = (xx + yy) / 2, half = std::sqrt(((xx - yy) / 2) * ((xx - yy) / 2) + xy * xy);
    // A bar of length L has a variance of L^2 / 12 along it.
    f.length = std::sqrt(12.0 * (mean + half)) / m.width;
    // For a straight line, rounding can put the difference just below zero. The root would then be
    // NaN, which no "less than" test would catch.
    f.width = std::sqrt(12.0 * std::max(0.0, mean - half)) / m.width;
    // A line or a point is no smear: their bars are the least the other
    // measures let a shape be.
    const double bar = std::max(f.length, measures::kLeastLength) * std::max(f.width, measures::kLeastWidth) *
                       m.width * m.width;
    // Both are in pixels: a filled 100 by 20 rectangle, if above the least sizes, gives about 1,
    // and 500 points spread over the same bounds about 0.25. A filled disc would come to pi / 3,
    // hence the cap.
    f.density = std::min(1.0, m.count / bar);
    return f;
}

// The share of both shapes' points that lie on or next to the other shape, so a shift of one pixel
// costs nothing. With 60 of 100 points near the other and 45 of its 50 near the first, it is 105 /
// 150 = 0.7. Two empty masks count as the same.
double overlapOf(const ShapeMask& a, const ShapeMask& b) {
    if (a.count + b.count == 0) return 1.0;
    const int shared = litWithin(a, grown(b)) + litWithin(b, grown(a));
    return static_cast<double>(shared) / (a.count + b.count);
}

// The union serves the comparison between designs, so the same shapes under other recipe keys
// still count as alike.
DesignViews designViewsOf(std::array<ShapeMask, kRecipeCount> recipes) {
    DesignViews views{std::move(recipes), {}};
    views.all = views.recipes[0];
    for (int k = 1; k < kRecipeCount; ++k) views.all = unionOf(views.all, views.recipes[k]);
    return views;
}

// Gathers every problem instead of stopping at the first, so a design can be mended in one go.
std::vector<std::string> formProblems(const Design& d) {
    std::vector<std::string> problems;
    if (!isDesignName(d.name)) {
        problems.push_back("its name \"" + d.name +
                           "\" is not lower-case letters and digits with single hyphens between them, at most 40");
    }
    if (d.description.empty()) problems.push_back("it has no " + std::string(kDescriptionKey));
    if (d.description.find_first_of("\r\n") != std::string::npos || d.description.size() > 100) {
        problems.push_back("its " + std::string(kDescriptionKey) + " is not one line of at most 100 characters");
    }
    // Written as a negation so that a NaN, which fails both comparisons, is refused.
    if (d.decay && !(*d.decay >= 0.0 && *d.decay <= 1.0)) {
        problems.push_back("its " + std::string(kDecayKey) + " " + figure(*d.decay) + " is not between 0 and 1");
    }
    for (int k = 0; k < kPairCount; ++k) {
        if (!readMapPair(d.pairs[k])) {
            problems.push_back(std::string(kMapPairKeys[k]) + " \"" + d.pairs[k] +
                               "\" is not twelve plain numbers of at most nine characters, ended by ';'");
        }
    }
    for (const auto& [key, recipe] : namedRecipes(d.recipes, d.testRecipe)) {
        if (!isRecipe(recipe)) problems.push_back(key + " \"" + recipe + "\" is not nine digits 1 to 7");
    }
    return problems;
}

// Follows the recipe's cloud for the reach and its maps for the stretch. The recipe must be well
// formed, as its characters choose the pairs.
Reach reachOf(const std::array<MapPair, kPairCount>& pairs, const std::string& recipe) {
    Reach r{INFINITY, -INFINITY, 0, 0};
    for (const Point& p : buildCloud(recipe, pairs)) {
        // A NaN reaches everywhere.
        r.left = std::isnan(p.x) ? -INFINITY : std::min(r.left, p.x);
        // std::max and std::min would pass over a NaN given as the second argument. Once set, an
        // infinity stays for the rest of the cloud.
        r.right = std::isnan(p.x) ? INFINITY : std::max(r.right, p.x);
        r.farthestFromAxis = std::isnan(p.y) ? INFINITY : std::max(r.farthestFromAxis, std::fabs(p.y));
    }
    // Only pairs the recipe names are judged; a repeated digit changes nothing.
    for (char c : recipe) {
        const MapPair& pair = pairs[pairIndexOf(c)];
        r.stretch = std::max({r.stretch, largestStretch(pair.first), largestStretch(pair.second)});
    }
    return r;
}

// Pairs that cannot be read give a single general message; formProblems says which one is at
// fault. A test recipe equal to another recipe is reported under both keys.
std::vector<std::string> reachProblems(const Design& d) {
    const auto pairs = pairsOf(d);
    if (!pairs) return {"its map pairs cannot be read"};
    std::vector<std::string> problems;
    for (const auto& [key, recipe] : namedRecipes(d.recipes, d.testRecipe)) {
        const Reach r = reachOf(*pairs, recipe);
        // Negated comparisons here and below, so that a NaN counts as a problem.
        if (!(r.stretch <= measures::kMaxStretch)) {
            problems.push_back("a map of " + key + " stretches by " + figure(r.stretch) + ", more than " +
                               figure(measures::kMaxStretch));
        }
        if (!(r.left >= measures::kLeftmost && r.right <= measures::kRightmost &&
              r.farthestFromAxis <= measures::kFarthestFromAxis)) {
            problems.push_back("the cloud of " + key + " reaches x " + figure(r.left) + " to " + figure(r.right) +
                               " and " + figure(r.farthestFromAxis) + " from the axis, outside x " +
                               figure(measures::kLeftmost) + " to " + figure(measures::kRightmost) + " and " +
                               figure(measures::kFarthestFromAxis));
        }
    }
    return problems;
}

// Judges each recipe's view by itself, not the union, so one poor shape is enough for a complaint.
// A figure exactly at its limit passes.
std::vector<std::string> shapeProblems(const DesignViews& views) {
    std::vector<std::string> problems;
    for (int k = 0; k < kRecipeCount; ++k) {
        const ShapeFigures f = figuresOf(views.recipes[k]);
        const std::string key = kRecipeKeys[k];
        if (f.fill < measures::kLeastFill) {
            problems.push_back("the shape of " + key + " fills " + percent(f.fill) + " of its test view, less than " +
                               percent(measures::kLeastFill));
        }
        if (f.density > measures::kMostDensity) {
            problems.push_back("the shape of " + key + " fills " + percent(f.density) +
                               " of its own bounds, more than " + percent(measures::kMostDensity) + " (a smear)");
        }
        if (f.length < measures::kLeastLength) {
            problems.push_back("the shape of " + key + " is " + figure(f.length) + " of the view long, less than " +
                               figure(measures::kLeastLength) + " (nearly a point)");
        }
        if (f.width < measures::kLeastWidth) {
            problems.push_back("the shape of " + key + " is " + figure(f.width) + " of the view wide, less than " +
                               figure(measures::kLeastWidth) + " (nearly a line)");
        }
    }
    return problems;
}

std::string likenessProblem(const std::string& name, const DesignViews& views, const std::string& otherName,
                            const DesignViews& other) {
    const double overlap = overlapOf(views.all, other.all);
    // Here the limit itself is already too much, unlike in shapeProblems. The names serve only the
    // message, so a caller that just tests for an empty result may leave them empty.
    if (overlap < measures::kMostOverlap) return "";
    return name + " and " + otherName + " overlap by " + percent(overlap) + ", " + percent(measures::kMostOverlap) +
           " or more: near-duplicates";
}

}  // namespace skelmir::host
