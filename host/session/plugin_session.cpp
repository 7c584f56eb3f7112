#include "host/session/plugin_session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "host/common/host_error.h"
#include "host/common/output_file.h"
#include "host/common/paths.h"
#include "host/session/plugin_clock.h"
#include "host/session/settings_path.h"

namespace skelmir::host {

PluginSession::PluginSession(const std::string& pluginPath)
    : library_(std::make_unique<PluginLibrary>(pluginPath.empty() ? findPlugin() : pluginPath)) {
    // The clock its initialize reads (plugin_clock.h) knows it by the file
    // its code is mapped from.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(plugin().initialize), &info) != 0) setPluginBase(info.dli_fbase);
    plugin().initialize();
}

void PluginSession::loadSettingsFile(const std::string& path) {
    if (access(path.c_str(), R_OK) != 0) {
        throw HostError(
            "settings file " + path + ": " +
            (fileExists(path) ? "cannot be read" : "not found (make one with: skelmir settings " + path + ")"));
    }
    // A second load would build the shapes from the first load's points.
    if (loaded_) plugin().initialize();
    plugin().loadSettings(path.c_str());
    loaded_ = true;
}

void PluginSession::loadDefaults() {
    TempDir empty;
    const std::string missing = empty.path() + "/none.ini";
    if (loaded_) plugin().initialize();
    plugin().loadSettings(missing.c_str());
    loaded_ = true;
}

void PluginSession::writeDefaultSettings(const std::string& path) {
    TempPath temp(path);
    loadDefaults();
    plugin().saveSettings(temp.temp().c_str());
    if (!fileExists(temp.temp())) {
        throw HostError("cannot write settings file " + path + ": the plug-in wrote nothing");
    }
    temp.commit();
}

std::string PluginSession::settingsFile(const std::string& option, bool quiet) {
    if (!option.empty()) {
        if (!fileExists(option)) {
            throw HostError("settings file " + option + ": not found (make one with: skelmir settings " + option + ")");
        }
        return option;
    }
    const std::string path = defaultSettingsPath();
    if (fileExists(path)) return path;
    try {
        makeParentFolders(path);
        writeDefaultSettings(path);
        if (!quiet) std::fprintf(stderr, "skelmir: created %s with the default settings\n", path.c_str());
        return path;
    } catch (const HostError& e) {
        // The picture does not need the file; say so and go on with defaults.
        std::fprintf(stderr, "skelmir: warning: %s; using the default settings\n", e.what());
        return "";
    }
}

std::string PluginSession::loadSettings(const std::string& option, bool quiet) {
    const std::string path = settingsFile(option, quiet);
    if (path.empty()) {
        loadDefaults();
    } else {
        loadSettingsFile(path);
    }
    return path;
}

}  // namespace skelmir::host
