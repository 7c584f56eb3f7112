// A new private folder under the system's temporary folder ($TMPDIR or /tmp;
// Windows' own there), removed with everything in it when the object goes:
// folders inside and read-only files too. The one temporary folder of the
// program and of every test, so it builds wherever the tests do.
#pragma once

#include <string>

namespace skelmir::host {

class TempDir {
public:
    // Throws std::runtime_error (HostError in the program) naming the
    // folder it could not create one in.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int slot_ = -1;
};

// How the program removes temporary folders when a signal ends it
// (installCleanupHandlers): each new folder is claimed, each removed one
// released. Unset, as in the module's tests, folders are only removed by
// their objects.
struct TempDirRegistry {
    int (*claim)(const std::string& path) = nullptr;
    void (*release)(int slot) = nullptr;
};
void setTempDirRegistry(TempDirRegistry registry);

}  // namespace skelmir::host
