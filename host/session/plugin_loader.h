// Loads a plug-in file the way a player does: dlopen by path, look up
// QueryModule, read the descriptor. Never links the module's code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plugin/plugin_abi.h"

namespace skelmir::host {

class PluginClock;

// One loaded copy of a plug-in file, with a state and a clock of its own:
// the module keeps one state record per loaded copy, so a second library
// of a file that another one in this process has loaded gets a private copy
// (dlopen of a copy of the file, removed once it is loaded).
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

    // What time() tells this copy from now on, and so the random draws its
    // initialize seeds (plugin_clock.h); nullopt: the real clock, as in a
    // player. Throws HostError naming the file when a seed is asked of a
    // plug-in that does not read time().
    void setSeed(std::optional<std::uint32_t> seed);

private:
    // dlopen of `file`, its clock bound; throws naming path_.
    void open(const std::string& file);
    void loadPrivateCopy();
    void readDescriptor();
    void close();

    std::string path_;
    void* handle_ = nullptr;
    std::unique_ptr<PluginClock> clock_;
    const PluginDescriptor* descriptor_ = nullptr;
};

// The plug-in file where `make install` puts it (for the package,
// /usr/lib/skelmir/Skelmir.svp).
std::string installedPlugin();

// Where the plug-in is looked for when --plugin is not given: next to the
// executable, then in the install tree (../lib/skelmir beside bin/), then the
// configured install directory. Returns the first that exists, or throws.
std::string findPlugin();

}  // namespace skelmir::host
