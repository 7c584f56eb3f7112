// Loading and saving the module's section of the settings file.
#pragma once

#include "plugin/plugin_state.h"

namespace skelmir {

// Reads W1..W7, SET1..SET5, TESTMODE and TESTSET from `section` of the file
// at iniPath (defaults where absent) and rebuilds all six clouds.
void loadSettings(PluginState& state, const char* section, const char* iniPath);

// Writes the same fourteen keys back. Writes nothing before the first load.
void saveSettings(const PluginState& state, const char* section, const char* iniPath);

// Default texts, in key order W1..W7.
extern const char* const kDefaultMapPairTexts[kMapPairCount];

}  // namespace skelmir
