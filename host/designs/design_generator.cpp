#include "host/designs/design_generator.h"

#include <cmath>
#include <optional>
#include <utility>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

struct Vec {
    double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
// A quarter turn to the left.
Vec normal(Vec a) { return {-a.y, a.x}; }

// The seed points' triangle: base (0, 0) to (1, 0), apex above its middle.
constexpr double kApexHeight = 0.28867513333333333;

// Where a map sends the seed triangle: the ends of its base and its apex.
struct Triangle {
    Vec from, to, apex;
};

// The map that takes the seed triangle onto `t`.
std::optional<AffineMap> mapOnto(const Triangle& t) {
    const Vec first = t.to - t.from;                                          // image of (1, 0)
    const Vec second = (1.0 / kApexHeight) * (t.apex - t.from - 0.5 * first);  // image of (0, 1)
    return affineOf({first.x, second.x, first.y, second.y, t.from.x, t.from.y});
}

// A triangle on the segment from `a` to `b` whose apex stands `lift` times
// the seed triangle's height (negative: on the other side, a flip), moved
// `skew` of the segment along it from the middle.
Triangle onSegment(Vec a, Vec b, double lift, double skew = 0.0) {
    const Vec along = b - a;
    return {a, b, a + (0.5 + skew) * along + (lift * kApexHeight) * normal(along)};
}

// A direction `turn` of the way to a half turn either side, by the
// rational parametrisation of the circle: plain arithmetic only.
Vec direction(double turn) {
    const double t = turn;  // tan of half the angle, |t| <= 1
    const double d = 1.0 + t * t;
    return {(1.0 - t * t) / d, 2.0 * t / d};
}

// The families of pairs a design's seven are drawn from.
enum class Family {
    Curve,   // the base split at a point: a curve from end to end, as the defaults
    Branch,  // a long copy along the base and a short one off it: trees, ferns, spirals
    Scatter, // two copies anywhere near the base: dust and clusters
};

struct PairShape {
    Family family;
    Vec split;          // Curve: where the base is split; Branch: where the branch starts
    Vec gap;            // Curve: from the first copy's end to the second's start
    Vec end;            // Curve: where the second copy ends
    double lifts[2];    // each copy's apex
    double skews[2];
    bool reversed[2];   // each copy run backwards
    double turn, size;  // Branch and Scatter: the second copy's direction and length
    Vec offset;         // Scatter: where the first copy starts
    double reach;       // Branch, Scatter: the first copy's length
    double bend;        // Branch, Scatter: the first copy's direction
};

PairShape pairShapeOf(DesignRandom& r, Family family) {
    PairShape s{};
    s.family = family;
    // Apexes well off the base: a flat copy squashes the cloud to lines.
    for (int k = 0; k < 2; ++k) {
        s.lifts[k] = r.uniform(0.45, 1.15) * (r.chance(0.5) ? 1 : -1);
        s.skews[k] = r.uniform(-0.3, 0.3);
        s.reversed[k] = r.chance(0.2);
    }
    switch (family) {
        case Family::Curve:
            s.split = {r.uniform(0.3, 0.7), r.uniform(-0.3, 0.3)};
            // Copies that do not meet grow the branches of lightning.
            if (r.chance(0.6)) s.gap = {r.uniform(-0.12, 0.12), r.uniform(-0.12, 0.12)};
            s.end = {1.0, r.chance(0.3) ? r.uniform(-0.1, 0.1) : 0.0};
            break;
        case Family::Branch:
            s.reach = r.uniform(0.55, 0.8);
            s.bend = r.uniform(-0.25, 0.25);
            s.split = {r.uniform(0.2, 0.8), r.uniform(-0.05, 0.05)};
            s.turn = r.uniform(0.25, 0.8) * (r.chance(0.5) ? 1 : -1);
            s.size = r.uniform(0.25, 0.5);
            break;
        case Family::Scatter:
            s.offset = {r.uniform(0.0, 0.3), r.uniform(-0.1, 0.1)};
            s.reach = r.uniform(0.4, 0.65);
            s.bend = r.uniform(-0.4, 0.4);
            s.split = {r.uniform(0.35, 0.9), r.uniform(-0.15, 0.15)};
            s.turn = r.uniform(-1.0, 1.0);
            s.size = r.uniform(0.3, 0.55);
            break;
    }
    return s;
}

// A pair like `base`, each number moved by up to `spread` of its range.
PairShape varied(DesignRandom& r, PairShape s, double spread) {
    auto move = [&](double& v, double range) { v += r.uniform(-spread, spread) * range; };
    move(s.split.x, 0.4);
    move(s.split.y, 0.4);
    move(s.gap.x, 0.2);
    move(s.gap.y, 0.2);
    for (int k = 0; k < 2; ++k) {
        move(s.lifts[k], 1.0);
        move(s.skews[k], 0.4);
    }
    move(s.turn, 1.0);
    move(s.size, 0.3);
    move(s.reach, 0.3);
    move(s.bend, 0.5);
    if (r.chance(spread)) s.reversed[r.below(2)] ^= true;
    return s;
}

Triangle oriented(Triangle t, bool reversed) {
    if (reversed) std::swap(t.from, t.to);
    return t;
}

std::optional<MapPair> pairOf(const PairShape& s) {
    Triangle first, second;
    const Vec origin{0, 0};
    switch (s.family) {
        case Family::Curve:
            first = onSegment(origin, s.split, s.lifts[0], s.skews[0]);
            second = onSegment(s.split + s.gap, s.end, s.lifts[1], s.skews[1]);
            break;
        case Family::Branch: {
            first = onSegment(origin, s.reach * direction(s.bend), s.lifts[0], s.skews[0]);
            const Vec start = s.split;
            second = onSegment(start, start + s.size * direction(s.turn), s.lifts[1], s.skews[1]);
            break;
        }
        case Family::Scatter:
            first = onSegment(s.offset, s.offset + s.reach * direction(s.bend), s.lifts[0], s.skews[0]);
            second = onSegment(s.split, s.split + s.size * direction(s.turn), s.lifts[1], s.skews[1]);
            break;
    }
    const auto a = mapOnto(oriented(first, s.reversed[0]));
    const auto b = mapOnto(oriented(second, s.reversed[1]));
    if (!a || !b) return std::nullopt;
    // What the file will say, read back: the measures judge those numbers.
    return readMapPair(mapPairText({*a, *b}));
}

// Nine characters leaning on `main`, with one or two others here and there.
std::string recipeOf(DesignRandom& r, int main) {
    const int other = r.below(kPairCount), third = r.below(kPairCount);
    const double share = r.uniform(0.5, 0.85);
    std::string recipe;
    for (int i = 0; i < kRecipeLength; ++i) {
        const int pick = r.chance(share) ? main : (r.chance(0.7) ? other : third);
        recipe += static_cast<char>('1' + pick);
    }
    return recipe;
}

}  // namespace

Design candidateDesign(DesignRandom& r, const std::string& name) {
    const Family families[] = {Family::Curve, Family::Curve, Family::Branch, Family::Scatter};
    const Family family = families[r.below(4)];
    const PairShape base = pairShapeOf(r, family);
    const double spread = r.uniform(0.03, 0.25);
    Design d;
    d.name = name;
    for (int k = 0; k < kPairCount; ++k) {
        std::optional<MapPair> pair;
        // A pair the settings' form cannot hold (a copy standing on end) is drawn again.
        for (int tries = 0; !pair && tries < 20; ++tries) pair = pairOf(k == 0 ? base : varied(r, base, spread));
        d.pairs[k] = mapPairText(pair.value_or(MapPair{{0.5, 0, 0, 0.5, 0, 0}, {0.5, 0, 0, 0.5, 0.5, 0}}));
    }
    for (int k = 0; k < kRecipeCount; ++k) d.recipes[k] = recipeOf(r, r.below(kPairCount));
    d.testRecipe = d.recipes[0];
    if (r.chance(0.4)) d.decay = std::round(r.uniform(0.55, 0.85) * 100.0) / 100.0;
    return d;
}

MadeDesign makeDesign(std::uint64_t seed, const std::string& name, const DrawDesignViews& draw,
                      const std::vector<DesignViews>& others) {
    DesignRandom random(seed);
    for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
        Design d = candidateDesign(random, name);
        d.description = "made by the generator from seed " + std::to_string(seed);
        if (!formProblems(d).empty() || !reachProblems(d).empty()) continue;
        DesignViews views = draw(d);
        if (!shapeProblems(views).empty()) continue;
        bool distinct = true;
        for (const DesignViews& other : others) distinct = distinct && likenessProblem("", views, "", other).empty();
        if (!distinct) continue;
        return {std::move(d), std::move(views), attempt};
    }
    throw HostError("no design from seed " + std::to_string(seed) + " passed the measures in " +
                    std::to_string(kMostAttempts) + " tries");
}

}  // namespace skelmir::host
