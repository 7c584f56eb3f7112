// A scratch file for targets whose input is a file's contents. It lives in
// $TMPDIR (the fuzz suite points that at a memory file system) and goes
// when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace skelmir::fuzz {

inline const std::string& scratchPath(const std::string& suffix = ".ini") {
    static std::map<std::string, std::string> paths;
    auto it = paths.find(suffix);
    if (it == paths.end()) {
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/skelmir-fuzz-" +
                                 std::to_string(getpid()) + suffix;
        it = paths.emplace(suffix, path).first;
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit([] {
                for (const auto& entry : paths) std::remove(entry.second.c_str());
            });
        }
    }
    return it->second;
}

inline void writeScratch(const std::uint8_t* data, std::size_t size, const std::string& suffix = ".ini") {
    std::FILE* file = std::fopen(scratchPath(suffix).c_str(), "wb");
    if (file == nullptr) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    if (std::fclose(file) != 0) __builtin_trap();
}

}  // namespace skelmir::fuzz
