#include "host/base/subprocess.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace skelmir::host {

namespace {
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}
}  // namespace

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
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

}  // namespace skelmir::host
