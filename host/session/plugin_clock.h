// The clock a loaded copy of the plug-in reads, so that a render can be made
// again bit for bit (--seed).
//
// The plug-in seeds its random draws from the C library's time() in its
// initialize, through its import of `time`: a GOT entry that the dynamic
// loader fills in when the copy is loaded (dlopen with RTLD_NOW). Binding a
// copy rewrites that entry of that copy alone to a clock of its own, which
// answers the seed when one is set and the real clock otherwise. Nothing
// else in the process changes and the plug-in file stays as it is, so this
// works in any program that loads us: skelmir, a GStreamer pipeline, a
// player. Each loaded copy has its own clock (a fixed number of them at
// once).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skelmir::host {

class PluginClock {
public:
    // Binds the copy that `handle` (from dlopen) loaded from `file`; `path`
    // is the name the user gave it, for messages. A copy that does not
    // import time is left as it is (and reads no seed). Throws HostError
    // naming `path`.
    PluginClock(void* handle, const std::string& file, const std::string& path);
    // Puts the copy's entries back as the loader left them; the copy must
    // still be loaded.
    ~PluginClock();
    PluginClock(const PluginClock&) = delete;
    PluginClock& operator=(const PluginClock&) = delete;

    // What the copy's time() says from now on; nullopt: the real clock.
    void setSeed(std::optional<std::uint32_t> seed);
    // Whether the copy imports time at all, so that a seed reaches it.
    bool bound() const { return clock_ >= 0; }

private:
    struct Entry {
        void** slot;
        void* original;
    };
    void write(const Entry& entry, void* value) const;

    std::string path_;
    int clock_ = -1;  // which of the clocks, or -1
    std::vector<Entry> entries_;
    std::uintptr_t relroStart_ = 0, relroEnd_ = 0;  // the pages the loader made read-only
};

}  // namespace skelmir::host
