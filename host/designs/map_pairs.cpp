/*
 * Converts map pairs between text and numbers, expands a recipe into its points and measures how
 * far a map stretches. buildCloud applies the picked pairs level by level, each time to the whole
 * cloud so far. Because a map's second step works on the x its first step has just made, plainOf
 * folds both into one matrix before largestStretch judges it, and affineOf takes such a matrix
 * apart again.
 */
#include "host/designs/map_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace skelmir::host {

namespace {

constexpr int kPairValues = 12;
// The plug-in reads no more of a number than this.
constexpr std::size_t kLongestNumber = 9;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A sign, digits and at most one point, with at least one digit.
bool isPlainDecimal(std::string_view t) {
    if (t.empty() || t.size() > kLongestNumber) return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign or a lone point gets through the loop and is refused here.
    return digits > 0;
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    return t;
}

void apply(const AffineMap& m, Point& p) {
    // Needs the old x and y; the second step then reads this new x, so the order matters.
    const double x = (m.a * p.x + m.b * p.y) + m.e;
    p.x = x;
    p.y = (m.c * x + m.d * p.y) + m.f;
}

double round4(double v) {
    const double r = std::round(v * 10000.0) / 10000.0;
    // A value such as -0.00004 rounds to -0.0, which compares equal to 0.0 and is replaced by it.
    return r == 0.0 ? 0.0 : r;
}

}  // namespace

std::optional<MapPair> readMapPair(std::string_view text) {
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos || !trimmed(text.substr(end + 1)).empty()) return std::nullopt;
    text = text.substr(0, end);
    double values[kPairValues];
    int count = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view token = trimmed(text.substr(0, comma));
        // The count is tested before the write, so a thirteenth number is refused, not stored past
        // the array. An empty token between two commas has no digit and fails too.
        if (count == kPairValues || !isPlainDecimal(token)) return std::nullopt;
        // strtod needs a terminated string, which a view into the text is not.
        values[count++] = std::strtod(std::string(token).c_str(), nullptr);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count != kPairValues) return std::nullopt;
    return MapPair{{values[0], values[1], values[2], values[3], values[4], values[5]},
                   {values[6], values[7], values[8], values[9], values[10], values[11]}};
}

std::string mapPairText(const MapPair& pair) {
    const AffineMap* maps[2] = {&pair.first, &pair.second};
    std::string text;
    for (int k = 0; k < 2; ++k) {
        const AffineMap& m = *maps[k];
        for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
            char number[32];
            std::snprintf(number, sizeof number, "%.4f", round4(v));
            // The first map's text ends in a comma and blanks, so the seventh number gets no
            // second comma.
            if (!text.empty() && text.back() != ' ') text += ',';
            text += number;
        }
        text += k == 0 ? ",  " : ";";
    }
    return text;
}

int pairIndexOf(char choice) { return choice >= '1' && choice <= '6' ? choice - '1' : kPairCount - 1; }

std::vector<Point> buildCloud(std::string_view recipe, const std::array<MapPair, kPairCount>& pairs) {
    std::vector<Point> points(kCloudPoints);
    points[0] = {0.0, 0.0};
    points[1] = {1.0, 0.0};
    points[2] = {0.5, 0.28867513333333333};
    int count = 3;
    // Three seeds doubled nine times make 3 * 512 = 1536 points, which just fills the vector; the
    // recipe length and kCloudPoints must change together.
    for (int level = 0; level < kRecipeLength; ++level) {
        const char choice = level < static_cast<int>(recipe.size()) ? recipe[level] : '7';
        const MapPair& pair = pairs[pairIndexOf(choice)];
        // Point k goes under the first map in place, its image under the
        // second to count + k.
        for (int k = 0; k < count; ++k) {
            // Copied before the first map overwrites points[k].
            Point second = points[k];
            apply(pair.second, second);
            points[count + k] = second;
            apply(pair.first, points[k]);
        }
        count *= 2;
    }
    return points;
}

PlainMap plainOf(const AffineMap& m) {
    // y' = c (a x + b y + e) + d y + f
    return {m.a, m.b, m.c * m.a, m.c * m.b + m.d, m.e, m.c * m.e + m.f};
}

std::optional<AffineMap> affineOf(const PlainMap& p) {
    if (std::fabs(p.m11) < 1e-9) return std::nullopt;
    // Undoes plainOf: for m11 = 0.5, m12 = 0.2, m21 = 0.25, m22 = 0.5, c is 0.5 and d is 0.5 - 0.5
    // * 0.2 = 0.4.
    const double c = p.m21 / p.m11;
    return AffineMap{p.m11, p.m12, c, p.m22 - c * p.m12, p.tx, p.ty - c * p.tx};
}

double largestStretch(const AffineMap& map) {
    const PlainMap p = plainOf(map);
    // The largest singular value of [[m11, m12], [m21, m22]].
    const double s = p.m11 * p.m11 + p.m12 * p.m12 + p.m21 * p.m21 + p.m22 * p.m22;
    const double det = p.m11 * p.m22 - p.m12 * p.m21;
    // s is the sum of the squared singular values and root their difference, so half of s + root
    // is the larger square. For a diagonal of 0.5 and 0.3, s = 0.34, root = 0.16 and the result is
    // 0.5. Rounding can push the difference just below zero when both are equal, hence the max.
    const double root = std::sqrt(std::max(0.0, s * s - 4.0 * det * det));
    return std::sqrt((s + root) / 2.0);
}

}  // namespace skelmir::host
