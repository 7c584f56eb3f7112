/*
 * Forks and execs a pulseaudio child, then polls its Unix socket until a connection succeeds. pid_
 * carries the state between calls: positive while a child is held, -1 otherwise, so repeated start
 * or stop calls return at once. The constructor drops the result of start, so a failure shows only
 * through running() and log().
 */
#include "pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace hosttest {

namespace {

// A completed connect is the sign of readiness; a socket file that is missing or has no listener
// just counts as not yet.
bool answers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

// folder_ is declared before socket_, so it exists when the path is built from it.
PulseDaemon::PulseDaemon() : socket_(folder_.file("native")) { start(); }

PulseDaemon::~PulseDaemon() { stop(); }

bool PulseDaemon::start() {
    if (pid_ > 0) return true;
    const std::string logPath = folder_.file("daemon.log");
    pid_ = fork();
    if (pid_ == 0) {
        // Gone with the test, however it ends (its idle time is unlimited).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Its own home and runtime folders: nothing of the machine's user
        // session, no D-Bus, no X display.
        setenv("HOME", folder_.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", folder_.file("runtime").c_str(), 1);
        setenv("PULSE_STATE_PATH", folder_.file("state").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("PULSE_SERVER");
        // Appending keeps the output of an earlier run when the server is started again.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDERR_FILENO);
            dup2(log, STDOUT_FILENO);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        // Run as root (as CI does) it warns but works: --system is for a
        // machine-wide server, which this is not. -n: no default script,
        // only the modules named here.
        const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
               "--disallow-exit=yes", "--realtime=no", "--high-priority=no", "--disable-shm=yes", "--log-target=stderr",
               ("--load=" + protocol).c_str(), "--load=module-null-sink sink_name=skel",
               "--load=module-null-source source_name=mic", static_cast<char*>(nullptr));
        // Reached only if execlp fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        // WNOHANG gives 0 while the child runs and its pid once it has exited. That call also
        // reaps it, so pid_ is cleared lest stop signal a reused pid.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (answers(socket_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void PulseDaemon::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Blocks until the server has exited, leaving no zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    unlink(socket_.c_str());
}

std::string PulseDaemon::log() const {
    std::ifstream in(folder_.file("daemon.log"));
    std::ostringstream text;
    // A missing or empty log yields an empty string.
    text << in.rdbuf();
    return text.str();
}

// Exporting first makes the assignments reach every program in a compound command or pipeline, not
// just the first.
RunResult PulseDaemon::client(const std::string& command) const { return runShell("export " + env() + "; " + command); }

}  // namespace hosttest
