/*
 * Keeps unfinished output from surviving under its final name, on errors and on signals. A
 * TempPath picks a hidden name beside the target and enters it in a fixed table; OutputFile writes
 * there, and commit() renames it into place. Without a commit the destructor deletes the
 * temporary. If SIGINT, SIGTERM or SIGHUP arrives, onSignal() goes through the same table, and
 * through the one of child processes, before the program ends.
 */
#include "host/common/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/common/host_error.h"
#include "host/common/paths.h"

namespace skelmir::host {

namespace {

// Fixed storage, so the signal handler touches no heap.
constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;
char tempPaths[kSlots][kPathMax];
std::atomic<bool> slotUsed[kSlots];
std::atomic<pid_t> children[kSlots];
std::atomic<int> childSignals[kSlots];
// Guards claiming and releasing path slots between threads. The signal handler does not take it,
// since the interrupted thread might be holding it.
std::mutex registryMutex;

void onSignal(int sig) {
    // Children are stopped and reaped first, so none can still be writing when the files are
    // unlinked below.
    for (int i = 0; i < kSlots; ++i) {
        pid_t pid = children[i].load();
        if (pid > 0) {
            kill(pid, childSignals[i].load());
            waitpid(pid, nullptr, 0);
        }
    }
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i].load()) unlink(tempPaths[i]);
    }
    // The signal is blocked while its handler runs, so the raised one is delivered on return. With
    // the default action restored, it ends the process, and the parent sees a death by that
    // signal.
    signal(sig, SIG_DFL);
    raise(sig);
}

int claimSlot(const std::string& path) {
    installCleanupHandlers();
    std::lock_guard<std::mutex> lock(registryMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!slotUsed[i].load()) {
            // The path is complete before slotUsed turns true, because the handler reads any slot
            // so marked and may run between these lines.
            std::strncpy(tempPaths[i], path.c_str(), kPathMax - 1);
            tempPaths[i][kPathMax - 1] = '\0';
            slotUsed[i].store(true);
            return i;
        }
    }
    // With all slots taken the caller gets -1, which releaseSlot() accepts and ignores.
    return -1;
}

void releaseSlot(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(registryMutex);
    slotUsed[slot].store(false);
}

}  // namespace

void installCleanupHandlers() {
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
    });
}

void registerChild(pid_t pid, int stopSignal) {
    installCleanupHandlers();
    for (int i = 0; i < kSlots; ++i) {
        if (children[i].load() != 0) continue;
        // Stored before the pid, since the handler acts on a slot as soon as its pid is above 0.
        childSignals[i].store(stopSignal);
        pid_t expected = 0;
        // The exchange succeeds only if the slot is still free; if another thread took it
        // meanwhile, the search goes on.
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

void checkWritableFolder(const std::string& path) {
    const std::string folder = folderOf(path);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        throw HostError("cannot write " + path + ": folder " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) throw HostError("cannot write " + path + ": " + folder + " is not a folder");
    // Creating and renaming entries in a folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        throw HostError("cannot write " + path + ": folder " + folder + ": " + std::strerror(errno));
    }
    // Found out now, before any work is done, because renaming a file onto a folder would fail at
    // the very end.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw HostError("cannot write " + path + ": it is a folder");
    }
}

TempPath::TempPath(const std::string& finalPath) : final_(finalPath) {
    checkWritableFolder(finalPath);
    const std::string folder = folderOf(finalPath);
    // For "song.mp4" and process 1234 this gives ".song.mp4.part-1234", with no "./" in front. The
    // next TempPath in the process adds "-1", so two for the same target do not collide. Staying
    // in the target's folder keeps the rename within one file system.
    temp_ = (folder == "." && finalPath.find('/') == std::string::npos ? std::string() : folder + "/") + "." +
            baseName(finalPath) + ".part-" + std::to_string(getpid());
    static std::atomic<int> serial{0};
    int n = serial++;
    if (n > 0) temp_ += "-" + std::to_string(n);
    slot_ = claimSlot(temp_);
}

TempPath::~TempPath() {
    // The slot is released after the unlink, so a signal between the two still finds the path.
    if (!committed_) unlink(temp_.c_str());
    releaseSlot(slot_);
}

void TempPath::commit() {
    // On failure committed_ stays false and the destructor removes the temporary.
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
        throw HostError("cannot write " + final_ + ": " + std::strerror(errno));
    }
    committed_ = true;
}

OutputFile::OutputFile(const std::string& finalPath) : path_(finalPath) {
    // If this throws, path_ is already constructed, so its destructor still cleans up.
    fd_ = open(path_.temp().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw HostError("cannot write " + finalPath + ": " + std::strerror(errno));
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
}

void OutputFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write() may take fewer bytes than asked, so the loop moves on by what was accepted, and
        // retries when a signal interrupted it.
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
    // Closed before the rename, as some write errors only show up here. fd_ is reset either way,
    // so that the destructor does not close the descriptor again.
    if (close(fd_) != 0) {
        fd_ = -1;
        throw HostError("cannot write " + path_.final() + ": " + std::strerror(errno));
    }
    fd_ = -1;
    path_.commit();
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/skelmir-XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs a writable copy ending in a null.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        throw HostError("cannot create a temporary folder in " + folderOf(pattern) + ": " + std::strerror(errno));
    }
    path_ = buf.data();
}

TempDir::~TempDir() {
    if (DIR* dir = opendir(path_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Only entries directly inside are unlinked; rmdir() below needs the folder to be
            // empty.
            if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

}  // namespace skelmir::host
