// A design: one look of the plug-in, as a settings file holds it (the map
// pairs W1..W7, the recipes SET1..SET5 and the test view's TESTSET) with a
// name, a one-line description and, where the design wants one, the
// host's decay. The plug-in reads its keys from its own section and never
// looks at the design's, so a design file is a settings file as it is.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "host/base/plugin_facts.h"
#include "host/designs/map_pairs.h"

namespace skelmir::host {

// The plug-in's section (its display name); the keys it reads there are
// plugin_facts.h's.
inline constexpr const char* kPluginSection = "Skelmir Arc";
static_assert(kMapPairKeys.size() == kPairCount && kRecipeKeys.size() == kRecipeCount);

// The host's section of a design file and its keys.
inline constexpr const char* kDesignSection = "Skelmir Design";
inline constexpr const char* kDescriptionKey = "Description";
inline constexpr const char* kDecayKey = "Decay";

struct Design {
    std::string name;  // the file's name without .ini
    std::string description;
    std::optional<double> decay;  // unset: the host's own
    std::array<std::string, kPairCount> pairs;
    std::array<std::string, kRecipeCount> recipes;
    std::string testRecipe;
};

// What a design's name may be: what a user types after --design, and the
// name of its file: lower-case letters, digits and single hyphens between
// them, at most 40 characters.
bool isDesignName(const std::string& name);

// The design as the text of a settings file: the host's section, then the
// plug-in's with every key it reads. `testView`: with TESTMODE=1, so that
// the plug-in shows the test view of the design's TESTSET.
std::string designText(const Design& design, bool testView = false);

// The pairs as numbers, where every text is of the plain form
// (readMapPair); nullopt otherwise.
std::optional<std::array<MapPair, kPairCount>> pairsOf(const Design& design);

}  // namespace skelmir::host
