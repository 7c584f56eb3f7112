// Outputs are never left half-written under their final name: each is
// written to a temporary name in the same folder and renamed on success.
// Ctrl-C (SIGINT, SIGTERM, SIGHUP) removes the temporary files and folders
// and stops the child processes that write them.
//
// An output replaces only what its name points at: a symbolic link is
// written through (the link stays), a device or named pipe is written to in
// place (never renamed over), and a folder, a disk, a socket or a file the
// run reads from is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "host/base/temp_dir.h"

namespace skelmir::host {

// Installs the signal handlers once; called by everything below.
void installCleanupHandlers();
// For a host inside another program (the GStreamer element in a player):
// that program's signals are its own, so no handlers are installed, and
// temporaries are removed only by their objects.
void leaveSignalsAlone();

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

// A file this run reads (a track, a settings file, the plug-in): no output
// may be that file, under whatever name or link.
void noteInput(const std::string& path);

// What an output does with a device or named pipe in its place.
enum class SpecialFiles {
    WriteInPlace,  // write into it, as a shell redirection would
    Refuse,        // a file that is read back (settings) must be a file
};

// Throws HostError naming `path` when it cannot be an output: its folder is
// missing or cannot be written, or it is a folder, a disk, a socket, a file
// the run reads, or (`Refuse`) a device or a named pipe. Also what every
// output below checks before it is written.
void checkOutputPath(const std::string& path, SpecialFiles special = SpecialFiles::WriteInPlace);
// The same check (an older name).
inline void checkWritableFolder(const std::string& path) { checkOutputPath(path); }

// Throws HostError unless `path` is free to be written: an existing file
// is replaced only with `force`. For what users keep (settings, sound);
// `what` names it in the message ("settings file").
void checkNotExisting(const std::string& path, bool force, const std::string& what);

// A temporary name beside `finalPath` that a writer (this process, a child
// or the plug-in) fills; removed unless committed. Where `finalPath` is a
// device or a named pipe, temp() is that path itself and commit() renames
// nothing.
class TempPath {
public:
    explicit TempPath(const std::string& finalPath, SpecialFiles special = SpecialFiles::WriteInPlace);
    ~TempPath();
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

    const std::string& temp() const { return temp_; }
    const std::string& final() const { return final_; }
    // Renames the temporary to the final name (keeping the permissions of
    // the file it replaces); throws HostError on failure.
    void commit();

private:
    std::string final_;
    std::string target_;  // final_ with symbolic links followed
    std::string temp_;
    int slot_ = -1;
    bool inPlace_ = false;
    bool committed_ = false;
};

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

}  // namespace skelmir::host
