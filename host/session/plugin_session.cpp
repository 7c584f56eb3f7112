#include "host/session/plugin_session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/input_file.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/base/plugin_facts.h"
#include "host/session/settings_path.h"
#include "platform/profile.h"

namespace skelmir::host {

namespace {

// The plug-in's save says nothing of failure (a full disk leaves the file
// with the keys written so far), so the file is read back: every key must
// be there. Throws HostError naming `shownPath`.
void checkEveryKeyLanded(const std::string& section, const std::string& written, const std::string& shownPath) {
    std::vector<std::string> missing;
    for (const char* key : kSettingsKeys) {
        // A value the plug-in never writes stands for "absent".
        char value[16];
        GetPrivateProfileStringA(section.c_str(), key, "\x01", value, sizeof value, written.c_str());
        if (value[0] == '\x01' || value[0] == '\0') missing.push_back(key);
    }
    if (missing.empty()) return;
    throw HostError("cannot write settings file " + shownPath + ": " + std::to_string(missing.size()) + " of its " +
                    std::to_string(kSettingsKeys.size()) + " keys did not reach the file (" + missing[0] +
                    (missing.size() > 1 ? " first" : "") + "; is the disk full?); nothing was changed");
}

}  // namespace

void checkSettingsFile(const std::string& path) {
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::Missing) {
        throw HostError("settings file " + path + ": not found (make one with: skelmir settings " + path + ")");
    }
    checkInputFile(path, "settings file ", "a settings file");
}

PluginSession::PluginSession(const std::string& pluginPath, std::optional<std::uint32_t> seed)
    : library_(std::make_unique<PluginLibrary>(pluginPath.empty() ? findPlugin() : pluginPath)) {
    noteInput(library_->path());
    library_->setSeed(seed);
    plugin().initialize();
}

void PluginSession::loadSettingsFile(const std::string& path) {
    checkSettingsFile(path);
    // A second load would build the shapes from the first load's points.
    if (loaded_) plugin().initialize();
    plugin().loadSettings(path.c_str());
    loaded_ = true;
    loadedFile_ = path;
}

void PluginSession::restart() {
    if (!loaded_) {
        plugin().initialize();
    } else if (loadedFile_.empty()) {
        loadDefaults();
    } else {
        loadSettingsFile(loadedFile_);
    }
}

void PluginSession::loadDefaults() {
    TempDir empty;
    const std::string missing = empty.path() + "/none.ini";
    if (loaded_) plugin().initialize();
    plugin().loadSettings(missing.c_str());
    loaded_ = true;
    loadedFile_.clear();
}

void PluginSession::writeDefaultSettings(const std::string& path) {
    // Read back below: a device or a pipe in its place will not do.
    TempPath temp(path, SpecialFiles::Refuse);
    loadDefaults();
    plugin().saveSettings(temp.temp().c_str());
    if (!fileExists(temp.temp())) {
        throw HostError("cannot write settings file " + path + ": the plug-in wrote nothing");
    }
    checkEveryKeyLanded(plugin().name, temp.temp(), path);
    temp.commit();
}

std::string PluginSession::settingsFile(const std::string& option) {
    if (!option.empty()) {
        checkSettingsFile(option);
        noteInput(option);
        return option;
    }
    const std::string path = defaultSettingsPath();
    // Only a missing file is made; anything else in its place is the user's.
    if (fileKindOf(path) != FileKind::Missing) {
        checkSettingsFile(path);
        noteInput(path);
        return path;
    }
    try {
        makeParentFolders(path);
        writeDefaultSettings(path);
        note("created " + path + " with the default settings");
        noteInput(path);
        return path;
    } catch (const HostError& e) {
        // The picture does not need the file; say so and go on with defaults.
        warn(std::string(e.what()) + "; using the default settings");
        return "";
    }
}

std::string PluginSession::loadSettings(const std::string& option) {
    const std::string path = settingsFile(option);
    if (path.empty()) {
        loadDefaults();
    } else {
        loadSettingsFile(path);
    }
    return path;
}

}  // namespace skelmir::host
