/*
 * Makes a settings file in a temporary folder, fills it with the bytes of the source, and lets set
 * change keys in it by path. The descriptors are closed when the constructor ends, before set can
 * open the file. If the constructor throws, folder_ is already built and is destroyed.
 */
#include "host/session/settings_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/base/host_error.h"
#include "platform/profile.h"

namespace skelmir::host {

namespace {

// Closes a descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// write may take only part of the data: if it takes 4096 of 65536 bytes, the loop goes on with the
// other 61440. A result of 0 counts as failure, so the loop cannot spin.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SettingsCopy::SettingsCopy(const std::string& source) : path_(folder_.path() + "/settings.ini") {
    const Fd out{open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        throw HostError("cannot make a copy of the settings in " + folder_.path() + ": " + std::strerror(errno));
    // The empty file stays, because a session refuses to load a path that does not exist.
    if (source.empty()) return;
    const Fd in{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throw HostError("settings file " + source + ": cannot be read: " + std::strerror(errno));
    char buf[65536];
    for (;;) {
        const ssize_t n = read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HostError("settings file " + source + ": cannot be read: " + std::strerror(errno));
        if (n == 0) break;
        if (!writeAll(out.fd, buf, static_cast<std::size_t>(n))) {
            throw HostError("cannot make a copy of settings file " + source + " in " + folder_.path() + ": " +
                            std::strerror(errno));
        }
    }
}

void SettingsCopy::set(const std::string& section, const std::string& key, const std::string& value) {
    if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_.c_str()) == 0) {
        throw HostError("cannot set " + key + " in the copy of the settings at " + path_);
    }
}

}  // namespace skelmir::host
