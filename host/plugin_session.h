// A loaded plug-in, initialised, with its settings loaded: what render,
// shape and settings share (and a live view can reuse).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/plugin_loader.h"

namespace skelmir::host {

class PluginSession {
public:
    // `pluginPath` empty: findPlugin(). Calls initialize.
    explicit PluginSession(const std::string& pluginPath);

    const PluginDescriptor& plugin() const { return library_->descriptor(); }
    const std::string& pluginPath() const { return library_->path(); }

    // Loads the settings file named by --settings (`option`, must exist) or
    // the default one (created with every default on first use). Returns
    // the path loaded.
    std::string loadSettings(const std::string& option, bool quiet);
    // Loads exactly this file (which must exist).
    void loadSettingsFile(const std::string& path);
    // Writes a settings file holding every key with its default, through a
    // temporary name; the plug-in's state is then the defaults. Throws.
    void writeDefaultSettings(const std::string& path);

    void render(std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame& audio) {
        plugin().render(pixels, width, height, pitch, &audio);
    }

private:
    std::unique_ptr<PluginLibrary> library_;
    bool loaded_ = false;
};

}  // namespace skelmir::host
