// A loaded plug-in, initialised, with its settings loaded: what every
// command that draws shares.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/session/plugin_loader.h"

namespace skelmir::host {

// Throws HostError naming `path` unless it is a settings file that can be
// read: missing, a folder, a device or a named pipe are all refused.
void checkSettingsFile(const std::string& path);

class PluginSession {
public:
    // `pluginPath` empty: findPlugin(). Calls initialize, which seeds the
    // calling thread's random draws from `seed` (nullopt: the clock, as in
    // a player; plugin_clock.h), and so does every initialize after it.
    explicit PluginSession(const std::string& pluginPath, std::optional<std::uint32_t> seed = std::nullopt);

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
    void loadDefaults();
    // Writes a settings file holding every key with its default, through a
    // temporary name, read back before it takes the final name; the
    // plug-in's state is then the defaults. Throws.
    void writeDefaultSettings(const std::string& path);

    // The plug-in started afresh on the calling thread, the one that will
    // render: initialize (seeding this thread's random draws), then the
    // settings loaded last, read again. For hosts that load on one thread
    // and draw on another (the GStreamer element). Throws HostError.
    void restart();

    void render(std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame& audio) const {
        plugin().render(pixels, width, height, pitch, &audio);
    }

private:

    std::unique_ptr<PluginLibrary> library_;
    bool loaded_ = false;
    std::string loadedFile_;  // empty: the defaults
};

}  // namespace skelmir::host
