/*
 * Works out the default settings path from the environment or the user database, without checking
 * that anything exists there.
 */
#include "host/session/settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "host/base/host_error.h"

namespace skelmir::host {

std::string defaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An empty HOME counts as unset, since it would otherwise give /.config at the root.
        if (home == nullptr || home[0] == '\0') {
            const passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr)
            throw HostError("cannot find a home folder for the settings file; name one with --settings");
        base = std::string(home) + "/.config";
    }
    return base + "/skelmir/Skelmir.ini";
}

}  // namespace skelmir::host
