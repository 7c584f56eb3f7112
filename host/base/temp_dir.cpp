/*
 * Creates a uniquely named folder for each TempDir and deletes its whole tree in the destructor.
 * Two process-wide hooks let a registry follow these folders: claim gets the path once the folder
 * exists and returns a slot, and release gets that slot back after the deletion. A folder made
 * while no hook was set keeps slot -1, so a release set later must accept that number.
 */
#include "host/base/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace skelmir::host {

namespace {

std::atomic<int (*)(const std::string&)> claimFolder{nullptr};
std::atomic<void (*)(int)> releaseFolder{nullptr};

std::string makeFolder() {
#ifdef _WIN32
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // No mkdtemp: try numbered names until one can be created.
    for (unsigned attempt = 0;; ++attempt) {
        const auto candidate = base / ("skelmir-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(GetTickCount()) + "-" + std::to_string(attempt));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate.string();
        // Only a name already taken is worth another try; another error would most likely repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
#else
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
    // real name.
    std::string pattern = base + "/skelmir-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
    throw std::runtime_error("cannot create a temporary folder in " + base + ": " + std::strerror(errno));
#endif
}

}  // namespace

void setTempDirRegistry(TempDirRegistry registry) {
    claimFolder.store(registry.claim);
    releaseFolder.store(registry.release);
}

TempDir::TempDir() : path_(makeFolder()) {
    if (auto claim = claimFolder.load()) slot_ = claim(path_);
}

TempDir::~TempDir() {
    namespace fs = std::filesystem;
    // The error_code overloads report here instead of throwing, which a destructor must not do.
    std::error_code ignored;
    // What was made read-only inside is made removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // A folder is visited before the iterator opens it, so adding the owner's rights here lets
        // the next step go inside.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
    // Released last: until the tree is gone, the registry still knows the folder.
    if (auto release = releaseFolder.load()) release(slot_);
}

}  // namespace skelmir::host
