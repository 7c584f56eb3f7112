// Loads a plug-in file the way a player does: dlopen by path, look up
// QueryModule, read the descriptor. Never links the module's code.
#pragma once

#include <string>

#include "plugin/plugin_abi.h"

namespace skelmir::host {

// How the file is loaded. The plug-in keeps one state for each copy of it
// that is loaded, and loading a file that is loaded already gives the same
// copy again.
enum class PluginCopy {
    Shared,   // as a player loads it
    Private,  // a copy of the file's own, with a state of its own: a second
              // plug-in drawing beside the first
};

class PluginLibrary {
public:
    // Throws HostError naming the file and the problem: missing, not a
    // whole shared library of this build's kind (checkPluginFile), no
    // QueryModule, no descriptor, a descriptor version other than 0,
    // requirements beyond those this host meets (6), a null entry point.
    explicit PluginLibrary(const std::string& path, PluginCopy copy = PluginCopy::Shared);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const PluginDescriptor& descriptor() const { return *descriptor_; }
    const std::string& path() const { return path_; }

private:
    void unload();

    std::string path_;
    int privateCopy_ = -1;  // the private copy's file, open while it is loaded
    void* handle_ = nullptr;
    const PluginDescriptor* descriptor_ = nullptr;
};

// Where the plug-in is looked for when --plugin is not given: next to the
// executable, then in the install tree (../lib/skelmir beside bin/), then the
// configured install directory. Returns the first that exists, or throws.
std::string findPlugin();

}  // namespace skelmir::host
