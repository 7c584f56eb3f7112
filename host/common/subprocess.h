// Child processes: ffmpeg fed through a pipe, and the per-track renders of
// `render --jobs`.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace skelmir::host {

// A program started with its stdin a pipe from us, stdout discarded and
// stderr collected (for the error message when it fails); with
// `secondInput`, file descriptor 3 is another pipe from us.
class PipedProcess {
public:
    // Throws HostError when the program cannot be started (e.g. not
    // installed); `what` names it in the message.
    PipedProcess(const std::vector<std::string>& argv, const std::string& what, bool secondInput = false);
    ~PipedProcess();  // kills the child if still running
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Writes all bytes to the child's stdin; throws HostError when the
    // child has gone, with what it said.
    void write(const void* data, std::size_t size);
    // Writes all bytes to descriptor 3 of the child, from any one thread;
    // false when the child has stopped reading it (gone, or done): what
    // went wrong, if anything, is for write() and finish() to tell.
    bool writeSecond(const void* data, std::size_t size);
    // The end of the data on descriptor 3; by the thread that writes it.
    void closeSecond();
    // The end of the data on stdin.
    void closeInput();
    // Closes stdin and waits; throws HostError unless the child exits 0.
    void finish();
    // Stops the child now. A writeSecond under way then returns false.
    void kill();

private:
    std::string failure(const std::string& why);
    std::string what_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int second_ = -1;
    int stderr_ = -1;
    std::string errors_;
    std::thread reader_;
};

// Starts `argv` with inherited stdio; returns its pid, -1 on failure. The
// child gets SIGTERM when this process dies, however it dies (SIGKILL too),
// so that no render goes on for a parent that is gone.
pid_t spawnInherited(const std::vector<std::string>& argv);

// True when `program` can be found on PATH (or is a path that exists).
bool programExists(const std::string& program);

}  // namespace skelmir::host
