// The module's entry points over its one static state, as the descriptor
// hands them to the host.
#pragma once

#include "plugin/plugin_abi.h"
#include "plugin/plugin_state.h"

extern "C" {
void SKELMIR_CALL initialize(void);
int SKELMIR_CALL render(std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio);
int SKELMIR_CALL saveSettings(const char* iniPath);
int SKELMIR_CALL loadSettings(const char* iniPath);

// The library's only export.
#ifdef _WIN32
const PluginDescriptor* SKELMIR_CALL QueryModule(void);
#else
__attribute__((visibility("default"))) const PluginDescriptor* QueryModule(void);
#endif
}

namespace skelmir {
// The static state behind the entry points, for in-process tests.
PluginState& pluginState();
}  // namespace skelmir
