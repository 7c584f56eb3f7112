// A private copy of a settings file with some keys set, for pictures that
// must not change the user's file (the test view of `shape`). The copy is
// made byte for byte and edited with the same profile functions the plug-in
// reads it with, so it reads as the original does, whatever its line ends
// or encoding; it goes away with the object.
#pragma once

#include <string>

#include "host/base/output_file.h"

namespace skelmir::host {

class SettingsCopy {
public:
    // A copy of `source`; empty: a copy of no file, which starts empty.
    // Throws HostError naming `source` when it cannot be read.
    explicit SettingsCopy(const std::string& source);
    SettingsCopy(const SettingsCopy&) = delete;
    SettingsCopy& operator=(const SettingsCopy&) = delete;

    // Sets `key` in `section` of the copy; throws HostError.
    void set(const std::string& section, const std::string& key, const std::string& value);
    const std::string& path() const { return path_; }

private:
    TempDir folder_;
    std::string path_;
};

}  // namespace skelmir::host
