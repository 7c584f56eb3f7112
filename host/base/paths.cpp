/*
 * Three kinds of helper work on path strings. The name functions cut at the last slash and never
 * touch the disk, so they work on names that do not exist yet. The questions go through stat,
 * which follows symbolic links, and a failed stat counts as "not there" whatever the reason. The
 * folder makers let mkdir settle whether a folder exists, accept EEXIST, and then ask isFolder, so
 * two processes making the same folder at once do not fail each other.
 */
#include "host/base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/base/host_error.h"

namespace skelmir::host {

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last dot cuts: "a.tar.gz" gives "a.tar". A dot in a folder name does not count, because
// baseName runs first.
std::string stem(const std::string& path) {
    const std::string base = baseName(path);
    const auto dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string withoutTrailingSlashes(const std::string& path) {
    // Stopping at one character keeps the root: "//" ends as "/", not as an empty string.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string executablePath() {
    std::vector<char> buf(4096);
    // readlink writes no terminating zero, so the returned length has to build the string.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) throw HostError("cannot find the skelmir program itself (/proc/self/exe)");
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string executableFolder() { return folderOf(executablePath()); }

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileKind fileKindOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Folder;
    if (S_ISCHR(st.st_mode)) return FileKind::CharDevice;
    if (S_ISBLK(st.st_mode)) return FileKind::BlockDevice;
    if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
    // With links followed, a socket is the one kind left after the tests above.
    return FileKind::Socket;
}

const char* describe(FileKind kind) {
    switch (kind) {
        case FileKind::Missing:
            return "missing";
        case FileKind::Regular:
            return "a file";
        case FileKind::Folder:
            return "a folder";
        case FileKind::CharDevice:
            return "a device";
        case FileKind::BlockDevice:
            return "a block device (a disk)";
        case FileKind::Fifo:
            return "a named pipe (FIFO)";
        case FileKind::Socket:
            return "a socket";
    }
    return "";
}

void makeFolder(const std::string& folder) {
    const std::string name = withoutTrailingSlashes(folder);
    // EEXIST also comes back when a plain file has the name, so isFolder below has the last word.
    if (mkdir(name.c_str(), 0755) != 0 && errno != EEXIST) {
        throw HostError("cannot create folder " + name + ": " + std::strerror(errno));
    }
    if (!isFolder(name)) throw HostError("cannot create folder " + name + ": a file of that name is in the way");
}

void makeFolders(const std::string& folder) {
    const std::string whole = withoutTrailingSlashes(folder);
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Each pass makes one level: "a/b/c" gives "a", "a/b", then "a/b/c" when find returns
        // npos, which also ends the loop. Searching from 1 steps over a leading slash, so "/x/y"
        // starts with "/x".
        pos = whole.find('/', pos + 1);
        const std::string partial = whole.substr(0, pos);
        if (partial.empty() || partial == "." || partial == "/") continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            throw HostError("cannot create folder " + partial + ": " + std::strerror(errno));
        }
    }
    if (!isFolder(whole)) throw HostError("cannot create folder " + whole + ": a file of that name is in the way");
}

// A bare "song.mp4" lies in ".", which makeFolders skips, so nothing is created.
void makeParentFolders(const std::string& path) { makeFolders(folderOf(path)); }

}  // namespace skelmir::host
