// Outputs are never left half-written under their final name: each is
// written to a temporary name in the same folder and renamed on success.
// Ctrl-C (SIGINT, SIGTERM, SIGHUP) removes the temporary files and stops the
// child processes that write them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace skelmir::host {

// Installs the signal handlers once; called by everything below.
void installCleanupHandlers();

// A child process to stop (with `stopSignal`, then reaped) before
// temporaries are removed on a signal: SIGKILL for an encoder, SIGTERM for a
// skelmir of our own, which then removes its own temporaries.
void registerChild(pid_t pid, int stopSignal);
void unregisterChild(pid_t pid);

// Removes `path` when a signal ends the program; nothing otherwise.
class RemoveOnSignal {
public:
    explicit RemoveOnSignal(const std::string& path);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    int slot_;
};

// A temporary name beside `finalPath` that a writer (this process, a child
// or the plug-in) fills; removed unless committed.
class TempPath {
public:
    explicit TempPath(const std::string& finalPath);
    ~TempPath();
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

    const std::string& temp() const { return temp_; }
    const std::string& final() const { return final_; }
    // Renames the temporary to the final name; throws HostError on failure.
    void commit();

private:
    std::string final_;
    std::string temp_;
    int slot_ = -1;
    bool committed_ = false;
};

// Throws HostError when a file cannot be created in `path`'s folder.
void checkWritableFolder(const std::string& path);

// A binary file written through a TempPath.
class OutputFile {
public:
    explicit OutputFile(const std::string& finalPath);
    ~OutputFile();
    void write(const void* data, std::size_t size);
    void commit();

private:
    TempPath path_;
    int fd_ = -1;
};

// A private folder under $TMPDIR (or /tmp), removed with what is in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace skelmir::host
