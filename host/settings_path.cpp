/*
 * Finds the default settings path, creates the folders above a given path, and tells whether a
 * path exists. The lookup itself creates nothing.
 */
#include "host/settings_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_error.h"
#include "host/output_file.h"

namespace skelmir::host {

std::string defaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr) throw HostError("cannot find a home folder for the settings file; name one with --settings");
        base = std::string(home) + "/.config";
    }
    return base + "/skelmir/Skelmir.ini";
}

void makeParentFolders(const std::string& path) {
    const std::string folder = folderOf(path);
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash: for the folder /a/b the first round makes
        // /a, and the second finds no slash and makes /a/b. EEXIST is accepted, so folders already
        // there are no error.
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            throw HostError("cannot create folder " + partial + ": " + std::strerror(errno));
        }
    }
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links and accepts a folder too; any failure, not just a missing file, gives
    // false.
    return stat(path.c_str(), &st) == 0;
}

}  // namespace skelmir::host
