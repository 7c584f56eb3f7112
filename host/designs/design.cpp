/*
 * Checks design names, turns a design into settings text and reads its map pairs as numbers.
 */
#include "host/designs/design.h"

#include <cstdio>

namespace skelmir::host {

bool isDesignName(const std::string& name) {
    if (name.empty() || name.size() > 40 || name.front() == '-' || name.back() == '-') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The look back at name[i - 1] stays in range because a leading hyphen was refused above.
        // "a--b" fails at its second hyphen.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == '-' && name[i - 1] != '-');
        if (!ok) return false;
    }
    return true;
}

std::string designText(const Design& d, bool testView) {
    std::string text = "[" + std::string(kDesignSection) + "]\n";
    text += std::string(kDescriptionKey) + "=" + d.description + "\n";
    // An unset decay writes no line at all, which leaves the host's own in force; 0.725 is written
    // as "Decay=0.725".
    if (d.decay) {
        char decay[32];
        std::snprintf(decay, sizeof decay, "%.4g", *d.decay);
        text += std::string(kDecayKey) + "=" + decay + "\n";
    }
    text += "\n[" + std::string(kPluginSection) + "]\n";
    for (int k = 0; k < kPairCount; ++k) text += std::string(kMapPairKeys[k]) + "=" + d.pairs[k] + "\n";
    for (int k = 0; k < kRecipeCount; ++k) text += std::string(kRecipeKeys[k]) + "=" + d.recipes[k] + "\n";
    text += std::string(kTestModeKey) + "=" + (testView ? "1" : "0") + "\n";
    text += std::string(kTestSetKey) + "=" + d.testRecipe + "\n";
    return text;
}

// All or nothing: one unreadable pair gives nullopt, so a caller never gets a partly filled array.
std::optional<std::array<MapPair, kPairCount>> pairsOf(const Design& design) {
    std::array<MapPair, kPairCount> pairs;
    for (int k = 0; k < kPairCount; ++k) {
        const std::optional<MapPair> pair = readMapPair(design.pairs[k]);
        if (!pair) return std::nullopt;
        pairs[k] = *pair;
    }
    return pairs;
}

}  // namespace skelmir::host
