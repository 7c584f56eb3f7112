// A loaded plug-in, initialised, with its settings loaded: what every
// command that draws shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/session/plugin_loader.h"

namespace skelmir::host {

// Throws HostError naming `path` unless it is a settings file that can be
// read: missing, a folder, a device or a named pipe are all refused.
void checkSettingsFile(const std::string& path);

class PluginSession {
public:
    // `pluginPath` empty: findPlugin(). Calls initialize. A private copy
    // draws beside any other session, with a state of its own.
    explicit PluginSession(const std::string& pluginPath, PluginCopy copy = PluginCopy::Shared);

    const PluginDescriptor& plugin() const { return library_->descriptor(); }
    const std::string& pluginPath() const { return library_->path(); }

    // The settings file a command reads: the one named by --settings
    // (`option`), which must exist, or the default one, created with every
    // default on first use (said on stderr unless quiet). Either must be a
    // readable file (checkSettingsFile). Empty when the default file is
    // missing and cannot be made whole: a warning says so, nothing is left
    // half-written, and the plug-in's defaults apply.
    std::string settingsFile(const std::string& option);
    // Loads settingsFile(option), or the defaults where it is empty.
    // Returns the path loaded.
    std::string loadSettings(const std::string& option);
    // Loads exactly this file (which must exist).
    void loadSettingsFile(const std::string& path);
    // Every key at its default: the plug-in reads a file that does not exist.
    void loadDefaultSettings();
    // Writes a settings file holding every key with its default, through a
    // temporary name, read back before it takes the final name; the
    // plug-in's state is then the defaults. Throws.
    void writeDefaultSettings(const std::string& path);

    void render(std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame& audio) const {
        plugin().render(pixels, width, height, pitch, &audio);
    }

private:
    void initialize();

    std::unique_ptr<PluginLibrary> library_;
    const void* base_ = nullptr;  // where its code is mapped, for its clock
    bool loaded_ = false;
};

}  // namespace skelmir::host
