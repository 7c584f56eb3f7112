/*
 * Runs child processes in two ways: one fed through pipes while a thread gathers its stderr, and
 * one that shares our stdio. For the piped child, pid_ and the descriptors are -1 once there is
 * nothing left to wait for or close, so the ways of ending it can follow one another. Its
 * collected stderr belongs to the reader thread until that thread is joined, which is when an
 * error message may use it.
 */
#include "host/common/subprocess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/common/host_error.h"
#include "host/common/output_file.h"

extern char** environ;

namespace skelmir::host {

namespace {
// The pointers lead into the strings of `argv`, which must outlive the result unchanged. The null
// at the end is how exec finds the end of the list.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}
// How a child that has been waited for ended, for the error message.
std::string howItEnded(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
    }
    return "ended";
}
}  // namespace

// A name with a slash is tested as a path; others are sought in each PATH entry, empty ones passed
// over. With "/usr/bin::/bin", `begin` goes 0, 9, 10 and then 15, past the end, which stops the
// loop.
bool programExists(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string all(path);
    std::size_t begin = 0;
    while (begin <= all.size()) {
        std::size_t end = all.find(':', begin);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(begin, end - begin);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + program;
            struct stat st {};
            // Directories can carry the execute bit too, so only a regular file counts.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
                return true;
            }
        }
        begin = end + 1;
    }
    return false;
}

PipedProcess::PipedProcess(const std::vector<std::string>& argv, const std::string& what, bool secondInput)
    : what_(what) {
    installCleanupHandlers();
    if (!programExists(argv[0])) {
        throw HostError(argv[0] + " not found: " + what + " needs the " + argv[0] +
                        " program (Debian: apt-get install " + argv[0] + ")");
    }
    int in[2], err[2], second[2] = {-1, -1};
    // Without O_CLOEXEC the child would inherit our write end of its own stdin and never see the
    // end of its input. The copies made by dup2 below do not keep the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || (secondInput && pipe2(second, O_CLOEXEC) != 0)) {
        throw HostError(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    }
    // Video frames are megabytes each: a 1 MB pipe (the usual most a user
    // may ask for) moves them in far fewer wake-ups than the default 64 KB.
    // Best effort: a smaller pipe only costs speed.
    fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 is filled last: in[0] or err[1] may itself be 3 and must be copied before it is
    // overwritten.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Also when second[0] is 3 already: the copy then only loses O_CLOEXEC.
    if (secondInput) posix_spawn_file_actions_adddup2(&actions, second[0], 3);
    auto args = cArgs(argv);
    int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must go from this process: our own err[1] would keep the reader from ever
    // seeing end of file, and our own in[0] would keep writes from failing once the child is gone.
    close(in[0]);
    close(err[1]);
    if (secondInput) close(second[0]);
    // posix_spawnp returns the error instead of setting errno. The destructor does not run when a
    // constructor throws, so our ends are closed here by hand.
    if (rc != 0) {
        close(in[1]);
        close(err[0]);
        if (secondInput) close(second[1]);
        pid_ = -1;
        throw HostError("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    registerChild(pid_, SIGKILL);
    second_ = second[1];
    if (second_ >= 0) fcntl(second_, F_SETPIPE_SZ, 1 << 20);
    stdin_ = in[1];
    stderr_ = err[0];
    // Reads on even when enough is kept: a child whose stderr pipe is full would block. The limit
    // is tested before appending, so at most 65535 + 4096 bytes are held.
    reader_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            ssize_t n = read(stderr_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (errors_.size() < 65536) errors_.append(buf, static_cast<std::size_t>(n));
        }
    });
}

// The order matters: the child's death ends its stderr, which lets the reader finish, and only
// then may the descriptor it reads be closed.
PipedProcess::~PipedProcess() {
    kill();
    if (reader_.joinable()) reader_.join();
    if (stderr_ >= 0) close(stderr_);
    closeSecond();
}

// Touches neither pid_ nor stdin_, so it can run beside write() on another thread. A pipe may take
// only part of the data, hence the loop.
bool PipedProcess::writeSecond(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(second_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void PipedProcess::closeSecond() {
    if (second_ >= 0) close(second_);
    second_ = -1;
}

void PipedProcess::closeInput() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
}

// Leaves second_ open, since another thread may be writing to it. The test of pid_ is vital:
// kill(-1) would signal every process we may signal. Waiting afterwards leaves no zombie.
void PipedProcess::kill() {
    closeInput();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        unregisterChild(pid_);
        pid_ = -1;
    }
}

// Call only once the child has been waited for: the join lasts until its stderr closes. After it,
// errors_ can be read without a lock.
std::string PipedProcess::failure(const std::string& why) {
    if (reader_.joinable()) reader_.join();
    std::string text = what_ + ": " + why;
    std::string said = errors_;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    if (!said.empty()) text += ":\n" + said;
    return text;
}

void PipedProcess::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(stdin_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Usually the reading end is gone. How the child ended says more than errno does, so
            // it is waited for; with pid_ at -1, a later finish() or kill() has nothing to do.
            close(stdin_);
            stdin_ = -1;
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            unregisterChild(pid_);
            pid_ = -1;
            throw HostError(failure("stopped early (" + howItEnded(status) + ")"));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A child that reads descriptor 3 to its end exits only after closeSecond(), so that must come
// first. Returns quietly when the child has already been waited for.
void PipedProcess::finish() {
    closeInput();
    if (pid_ <= 0) return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    unregisterChild(pid_);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw HostError(failure("failed (" + howItEnded(status) + ")"));
    }
}

// Does not wait: that is the caller's part. execv does not search PATH, so argv[0] must be a path.
// A failed exec shows as exit status 127, not as -1.
pid_t spawnInherited(const std::vector<std::string>& argv) {
    auto args = cArgs(argv);
    const pid_t parent = getpid();
    // No signal may run our cleanup handler in the child before exec: it
    // would stop the parent's other children and remove its temporaries.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // Between fork and exec only async-signal-safe calls.
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        // Set before exec and kept through it. Had the parent died before
        // this line, no signal would come: the child would now belong to
        // another process, hence the check.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        // Exec keeps the signal mask, so without this the new program would start with its signals
        // blocked. A signal held back until now meets the default action.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        execv(args[0], args.data());
        // Not exit(), which would run the parent's exit handlers and write its buffered output a
        // second time.
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

}  // namespace skelmir::host
