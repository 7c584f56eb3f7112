// Designs the program makes: seven map pairs of one family, varied from a
// common pair, and five recipes that each lean on one pair, kept only when
// they pass every measure of the gallery (design_measures.h) and are no
// near-duplicate of the designs given. The same seed makes the same design
// on every build; the shapes are judged as the plug-in draws them, through
// the caller's drawing of test views.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/designs/design_measures.h"
#include "host/designs/design_random.h"

namespace skelmir::host {

// The test views of a design's five recipes at measures::kViewWidth x
// kViewHeight, as the plug-in draws them.
using DrawDesignViews = std::function<DesignViews(const Design&)>;

struct MadeDesign {
    Design design;
    DesignViews views;
    int attempts = 0;  // candidates made, this one counted
};

// Candidates tried before the generator gives up (it never has to in
// practice: about one in nineteen passes).
inline constexpr int kMostAttempts = 400;

// A design named `name` made from `seed`, passing every measure and
// distinct from each of `others`; throws HostError when no candidate passed.
MadeDesign makeDesign(std::uint64_t seed, const std::string& name, const DrawDesignViews& draw,
                      const std::vector<DesignViews>& others);

// One candidate, before any measure: well formed by construction.
Design candidateDesign(DesignRandom& random, const std::string& name);

}  // namespace skelmir::host
