#include "host/base/output_file.h"

#include <dirent.h>  // getdents64
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace skelmir::host {

namespace {

// Fixed storage, so the signal handler touches no heap.
constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;
enum SlotKind : int { kFree, kFile, kFolder };
char tempPaths[kSlots][kPathMax];
std::atomic<int> slotKind[kSlots];
std::atomic<pid_t> children[kSlots];
std::atomic<int> childSignals[kSlots];
std::mutex registryMutex;

// Empties a temporary folder (it holds no folders) and removes it, with
// system calls alone: no heap, no locks, as a signal handler needs.
void removeFolderNow(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        for (;;) {
            const ssize_t n = getdents64(fd, entries, sizeof entries);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                const char* name = entry->d_name;
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
                    unlinkat(fd, name, 0);
                }
                at += entry->d_reclen;
            }
        }
        close(fd);
    }
    rmdir(path);
}

void onSignal(int sig) {
    for (int i = 0; i < kSlots; ++i) {
        pid_t pid = children[i].load();
        if (pid > 0) {
            kill(pid, childSignals[i].load());
            waitpid(pid, nullptr, 0);
        }
    }
    // Files first: some of them lie in the folders.
    for (int i = 0; i < kSlots; ++i) {
        if (slotKind[i].load() == kFile) unlink(tempPaths[i]);
    }
    for (int i = 0; i < kSlots; ++i) {
        if (slotKind[i].load() == kFolder) removeFolderNow(tempPaths[i]);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

int claimSlot(const std::string& path, SlotKind kind = kFile) {
    installCleanupHandlers();
    std::lock_guard<std::mutex> lock(registryMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (slotKind[i].load() == kFree) {
            std::strncpy(tempPaths[i], path.c_str(), kPathMax - 1);
            tempPaths[i][kPathMax - 1] = '\0';
            slotKind[i].store(kind);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(registryMutex);
    slotKind[slot].store(kFree);
}

// The files this run reads, by device and inode, with the name given.
struct Input {
    dev_t device;
    ino_t inode;
    std::string name;
};
std::mutex inputsMutex;
std::vector<Input> inputs;

// `path` with the symbolic links of its last part followed, so that an
// output written through a link replaces the file it points at, not the
// link. Folders on the way need nothing: a rename goes through them.
std::string followLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> target(4096);
        const ssize_t n = readlink(at.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return at;
        const std::string to(target.data(), static_cast<std::size_t>(n));
        at = to[0] == '/' || at.find('/') == std::string::npos ? to : folderOf(at) + "/" + to;
    }
    throw HostError("cannot write " + path + ": too many symbolic links");
}

// Whether an existing `path` is best written in place.
bool writtenInPlace(FileKind kind) { return kind == FileKind::CharDevice || kind == FileKind::Fifo; }

// The longest name `folder`'s file system takes, in bytes.
std::size_t longestName(const std::string& folder) {
    const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

// The first bytes of `name`, at most `bytes` of them, not cutting a UTF-8
// character in two.
std::string cutTo(const std::string& name, std::size_t bytes) {
    if (name.size() <= bytes) return name;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// A temporary name beside `target`: ".NAME.part-PID" (and "-N" for the
// second and later of this run), with NAME cut short where the whole would
// pass the longest name of the folder, so that a name the file system takes
// never fails for its temporary's sake.
std::string temporaryBeside(const std::string& target) {
    static std::atomic<int> serial{0};
    const int n = serial++;
    const std::string suffix = ".part-" + std::to_string(getpid()) + (n > 0 ? "-" + std::to_string(n) : "");
    const std::string folder = folderOf(target);
    const std::size_t most = longestName(folder);
    const std::size_t room = most > suffix.size() + 1 ? most - suffix.size() - 1 : 0;
    const bool here = folder == "." && target.find('/') == std::string::npos;
    return (here ? std::string() : folder + "/") + "." + cutTo(baseName(target), room) + suffix;
}

}  // namespace

std::atomic<bool> signalsLeftAlone{false};

void leaveSignalsAlone() { signalsLeftAlone = true; }

void installCleanupHandlers() {
    if (signalsLeftAlone) return;
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // One cleanup at a time, whichever signal comes first.
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        // A closed pipe shows up as EPIPE from write(), with ffmpeg's own words.
        signal(SIGPIPE, SIG_IGN);
        setTempDirRegistry({[](const std::string& path) { return claimSlot(path, kFolder); }, releaseSlot});
    });
}

void registerChild(pid_t pid, int stopSignal) {
    installCleanupHandlers();
    for (int i = 0; i < kSlots; ++i) {
        if (children[i].load() != 0) continue;
        childSignals[i].store(stopSignal);
        pid_t expected = 0;
        if (children[i].compare_exchange_strong(expected, pid)) return;
    }
}

void unregisterChild(pid_t pid) {
    for (int i = 0; i < kSlots; ++i) {
        pid_t expected = pid;
        if (children[i].compare_exchange_strong(expected, 0)) return;
    }
}

RemoveOnSignal::RemoveOnSignal(const std::string& path) : slot_(claimSlot(path)) {}
RemoveOnSignal::~RemoveOnSignal() { releaseSlot(slot_); }

void noteInput(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(inputsMutex);
    inputs.push_back(Input{st.st_dev, st.st_ino, path});
}

void checkOutputPath(const std::string& path, SpecialFiles special) {
    const std::string target = followLinks(path);
    const FileKind kind = fileKindOf(target);
    const bool inPlace = writtenInPlace(kind) && special == SpecialFiles::WriteInPlace;
    if (kind != FileKind::Missing && kind != FileKind::Regular && !inPlace) {
        throw HostError("cannot write " + path + ": it is " + describe(kind) +
                        (kind == FileKind::Folder ? "" : ", not a file"));
    }
    if (!inPlace) {
        // The temporary is made beside the file, then renamed over it.
        const std::string folder = folderOf(target);
        const std::size_t length = baseName(target).size(), most = longestName(folder);
        if (length > most) {
            throw HostError("cannot write " + path + ": its name is " + std::to_string(length) +
                            " bytes long, and names on this file system are at most " + std::to_string(most) +
                            " bytes");
        }
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0) {
            throw HostError("cannot write " + path + ": folder " + folder + ": " + std::strerror(errno));
        }
        if (!S_ISDIR(st.st_mode)) throw HostError("cannot write " + path + ": " + folder + " is not a folder");
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            throw HostError("cannot write " + path + ": folder " + folder + ": " + std::strerror(errno));
        }
    }
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(inputsMutex);
    for (const Input& input : inputs) {
        if (input.device == st.st_dev && input.inode == st.st_ino) {
            throw HostError("cannot write " + path + ": it is " +
                            (input.name == path ? "the input" : "the same file as the input " + input.name) +
                            ", which would be destroyed; name another output");
        }
    }
}

void checkNotExisting(const std::string& path, bool force, const std::string& what) {
    if (fileKindOf(path) == FileKind::Regular && !force) {
        throw HostError(what + " " + path + " already exists (add --force to overwrite it)");
    }
}

TempPath::TempPath(const std::string& finalPath, SpecialFiles special) : final_(finalPath) {
    checkOutputPath(finalPath, special);
    target_ = followLinks(finalPath);
    if (special == SpecialFiles::WriteInPlace && writtenInPlace(fileKindOf(target_))) {
        temp_ = target_;
        inPlace_ = true;
        return;
    }
    temp_ = temporaryBeside(target_);
    slot_ = claimSlot(temp_);
}

TempPath::~TempPath() {
    if (!committed_ && !inPlace_) unlink(temp_.c_str());
    releaseSlot(slot_);
}

void TempPath::commit() {
    if (inPlace_) {
        committed_ = true;
        return;
    }
    // A file replaced keeps its permissions (a private file stays private).
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) chmod(temp_.c_str(), old.st_mode & 07777);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        throw HostError("cannot write " + final_ + ": " + std::strerror(errno));
    }
    committed_ = true;
}

OutputFile::OutputFile(const std::string& finalPath) : path_(finalPath) {
    fd_ = open(path_.temp().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw HostError("cannot write " + finalPath + ": " + std::strerror(errno));
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
}

void OutputFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HostError("cannot write " + path_.final() + ": " + std::strerror(errno));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::commit() {
    if (close(fd_) != 0) {
        fd_ = -1;
        throw HostError("cannot write " + path_.final() + ": " + std::strerror(errno));
    }
    fd_ = -1;
    path_.commit();
}

}  // namespace skelmir::host
