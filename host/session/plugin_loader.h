// Loads a plug-in file the way a player does: dlopen by path, look up
// QueryModule, read the descriptor. Never links the module's code.
#pragma once

#include <string>

#include "plugin/plugin_abi.h"

namespace skelmir::host {

class PluginLibrary {
public:
    // Throws HostError naming the file and the problem: missing, not a
    // whole shared library of this build's kind (checkPluginFile), no
    // QueryModule, no descriptor, a descriptor version other than 0,
    // requirements beyond those this host meets (6), a null entry point.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const PluginDescriptor& descriptor() const { return *descriptor_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const PluginDescriptor* descriptor_ = nullptr;
};

// Where the plug-in is looked for when --plugin is not given: next to the
// executable, then in the install tree (../lib/skelmir beside bin/), then the
// configured install directory. Returns the first that exists, or throws.
std::string findPlugin();

}  // namespace skelmir::host
