#include "plugin/entry_points.h"

#include "platform/clock.h"
#include "settings/settings_file.h"

namespace skelmir {
namespace {
// The one state record; zero at load.
PluginState theState;
}  // namespace

PluginState& pluginState() { return theState; }
}  // namespace skelmir

namespace {
const PluginDescriptor theDescriptor = {
    0,                     // version
    skelmir::kPluginName,  // name, also the settings section
    6,                     // requirements
    &initialize,
    &render,
    &saveSettings,
    &loadSettings,
};
}  // namespace

extern "C" {

void SKELMIR_CALL initialize(void) { skelmir::initialize(skelmir::pluginState(), skelmir::secondsSince1970()); }

int SKELMIR_CALL render(std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio) {
    return skelmir::render(skelmir::pluginState(), pixels, width, height, pitch, audio);
}

// The section name is read from the descriptor, so it is always the display name.
int SKELMIR_CALL saveSettings(const char* iniPath) {
    skelmir::saveSettings(skelmir::pluginState(), theDescriptor.name, iniPath);
    return 1;
}

int SKELMIR_CALL loadSettings(const char* iniPath) {
    skelmir::loadSettings(skelmir::pluginState(), theDescriptor.name, iniPath);
    return 1;
}

const PluginDescriptor* SKELMIR_CALL QueryModule(void) { return &theDescriptor; }
}
