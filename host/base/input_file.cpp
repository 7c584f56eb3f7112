/*
 * Vets an input path in three steps, existence, kind and permission, without opening it, since
 * opening a named pipe could block.
 */
#include "host/base/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace skelmir::host {

void checkInputFile(const std::string& path, const std::string& what, const std::string& wanted) {
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone is reported as missing.
    if (stat(path.c_str(), &st) != 0) throw HostError(what + path + ": " + std::strerror(errno));
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::Regular) {
        throw HostError(what + path + ": it is " + describe(kind) + ", not " + wanted);
    }
    if (access(path.c_str(), R_OK) != 0) throw HostError(what + path + ": cannot be read: " + std::strerror(errno));
}

}  // namespace skelmir::host
