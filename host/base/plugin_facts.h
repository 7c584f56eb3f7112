// What a host knows of the plug-in besides its ABI header: the descriptor
// it reads, what it gives the plug-in, the range of the clock the plug-in
// seeds from, and the keys of its settings section. Kept once, for the
// native host and for the page, which has them from the web build
// (web/page_facts.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace skelmir::host {

// The one descriptor layout this host reads.
inline constexpr std::int32_t kDescriptorVersion = 0;
// What this host gives a plug-in: the needs of the bits of 6. A plug-in
// asking for any other bit needs something this host does not give.
inline constexpr std::uint32_t kRequirementsMet = 6;

// What the plug-in's clock may say, and so what a seed may be: an unsigned
// 32-bit count of seconds.
inline constexpr std::int64_t kSmallestSeed = 0;
inline constexpr std::int64_t kLargestSeed = 4294967295;

// Every key the plug-in keeps in its settings section, in the order it saves
// them: the seven map pairs, the recipes of the five shapes it draws, and the
// test view's switch and recipe.
inline constexpr std::array<const char*, 14> kSettingsKeys = {
    "W1", "W2", "W3", "W4", "W5", "W6", "W7", "SET1", "SET2", "SET3", "SET4", "SET5", "TESTMODE", "TESTSET"};
inline constexpr std::span<const char* const> kMapPairKeys{kSettingsKeys.data(), 7};
inline constexpr std::span<const char* const> kRecipeKeys{kSettingsKeys.data() + 7, 5};
inline constexpr const char* kTestModeKey = kSettingsKeys[12];
inline constexpr const char* kTestSetKey = kSettingsKeys[13];

}  // namespace skelmir::host
