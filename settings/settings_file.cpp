/*
 * Moves map pairs, recipes and the test mode between a PluginState and one section of an INI file
 * through the private profile calls, with built-in defaults for absent keys. Loading parses the
 * map pairs before it builds any cloud, because buildCloud takes a recipe together with the pairs.
 * Saving turns the state back into text under the same keys, and depends on the settingsLoaded
 * flag that loading sets last.
 */
#include "settings/settings_file.h"

#include <cstring>

#include "fractal/affine_map.h"
#include "fractal/cloud_builder.h"
#include "platform/profile.h"

namespace skelmir {

namespace {
// W4 and W6 have the same default, so the text is kept once.
constexpr const char* kW4Default =
    "0.5000,0.2890,0.2890,-0.5000,0.0000,0.0000,0.6250,0.1250,-0.2500,0.6250,0.3750,0.1250;";

constexpr const char* kMapPairKeys[kMapPairCount] = {"W1", "W2", "W3", "W4", "W5", "W6", "W7"};
constexpr const char* kRecipeKeys[kShapeRecipeCount] = {"SET1", "SET2", "SET3", "SET4", "SET5"};
constexpr const char* kRecipeDefaults[kShapeRecipeCount] = {"331333133", "565626565", "222212222", "444212333",
                                                            "325456765"};
constexpr const char* kTestModeKey = "TESTMODE";
constexpr const char* kTestModeDefault = "0";
constexpr const char* kTestRecipeKey = "TESTSET";
constexpr const char* kTestRecipeDefault = "111111111";

// Reads one recipe into its field. The field is cleared first, so the
// positions behind a short text always choose the last pair ("W7"), as on
// the first load, whatever an earlier, longer text left there.
void readRecipe(const char* section, const char* key, const char* defaultText, Recipe& recipe, const char* iniPath) {
    // recipe is a reference to an array, so sizeof gives the size of the whole field; with a
    // pointer parameter it would give the size of a pointer.
    std::memset(recipe, 0, sizeof recipe);
    GetPrivateProfileStringA(section, key, defaultText, recipe, sizeof recipe, iniPath);
}
}  // namespace

// Each text is twelve comma-separated numbers closed by a semicolon. The order must match
// kMapPairKeys, since loadSettings indexes both with the same k.
const char* const kDefaultMapPairTexts[kMapPairCount] = {
    "0.5000,0.2887,0.2887,-0.5000,0.0000,0.0000,0.5000,-0.2887,-0.2887,-0.5000,0.5000,0.2887;",
    "0.5000,-0.5000,0.5000,0.5000,0.0000,0.0000,0.5000,-0.5000,-0.5000,-0.5000,0.5000,0.5000;",
    "0.4610,0.4610,0.4610,-0.4610,0.0000,0.0000,0.6220,0.1960,-0.1960,0.6220,0.3780,0.1960;",
    kW4Default,
    "0.5000,0.2500,0.4500,-0.5000,0.0000,0.0000,0.6250,0.3750,-0.2500,-0.5000,0.3780,0.1960;",
    kW4Default,
    "0.5110,0.3750,0.4310,-0.3750,0.0000,0.0000,0.6220,0.1960,-0.1960,0.6220,0.3780,0.1960;",
};

void loadSettings(PluginState& state, const char* section, const char* iniPath) {
    char texts[kMapPairCount][kMapPairTextSize];
    for (int k = 0; k < kMapPairCount; ++k) {
        GetPrivateProfileStringA(section, kMapPairKeys[k], kDefaultMapPairTexts[k], texts[k], kMapPairTextSize,
                                 iniPath);
    }
    for (int k = 0; k < kMapPairCount; ++k) parseMapPair(state.mapPairs[k], texts[k]);

    for (int k = 0; k < kShapeRecipeCount; ++k) {
        readRecipe(section, kRecipeKeys[k], kRecipeDefaults[k], state.recipes[k], iniPath);
    }
    // A recipe may choose any of the pairs, so all seven must be parsed by now.
    for (int k = 0; k < kShapeRecipeCount; ++k) {
        buildCloud(state.cloudX[k], state.cloudY[k], 3, state.recipes[k], state.mapPairs);
    }
    // The five shape clouds have just been rebuilt, so a ready mark from before this load no
    // longer holds.
    state.drawPointsReady = false;

    std::memset(state.testMode, 0, sizeof state.testMode);
    GetPrivateProfileStringA(section, kTestModeKey, kTestModeDefault, state.testMode, sizeof state.testMode, iniPath);
    readRecipe(section, kTestRecipeKey, kTestRecipeDefault, state.testRecipe, iniPath);
    // Built whatever testMode says, from the same map pairs as the other clouds.
    buildCloud(state.cloudX[kTestCloud], state.cloudY[kTestCloud], 3, state.testRecipe, state.mapPairs);
    state.settingsLoaded = true;
}

void saveSettings(const PluginState& state, const char* section, const char* iniPath) {
    // Without a load the state does not hold the file's values, and saving would overwrite them.
    if (!state.settingsLoaded) return;
    char texts[kMapPairCount][kMapPairTextSize];
    // Formatted afresh from the parsed numbers, so the saved text can differ from the text that
    // was read.
    for (int k = 0; k < kMapPairCount; ++k) formatMapPair(state.mapPairs[k], texts[k]);
    for (int k = 0; k < kMapPairCount; ++k) {
        WritePrivateProfileStringA(section, kMapPairKeys[k], texts[k], iniPath);
    }
    for (int k = 0; k < kShapeRecipeCount; ++k) {
        WritePrivateProfileStringA(section, kRecipeKeys[k], state.recipes[k], iniPath);
    }
    WritePrivateProfileStringA(section, kTestModeKey, state.testMode, iniPath);
    WritePrivateProfileStringA(section, kTestRecipeKey, state.testRecipe, iniPath);
}

}  // namespace skelmir
