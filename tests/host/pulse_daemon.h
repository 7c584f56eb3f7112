// A private PulseAudio server for the tests of live capture: its own socket
// and folders, one null output ("skel", whose monitor is "skel.monitor")
// and one null input ("mic"), so tests running side by side never meet and
// the machine's own sound, if any, is never touched.
#pragma once

#include <sys/types.h>

#include <string>

#include "host_test_support.h"

namespace hosttest {

class PulseDaemon {
public:
    PulseDaemon();
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // Starts the server and waits (up to 10 s) until it answers; false, with
    // the reason in log(), when it does not.
    bool start();
    void stop();
    bool running() const { return pid_ > 0; }
    // What the server wrote to standard error.
    std::string log() const;
    // Assignments that point a client (skelmir, paplay, pactl) at it.
    // The client's cookie too: a client makes one where it is told, or
    // else in the user's own ~/.config/pulse.
    std::string env() const { return "PULSE_SERVER=unix:" + socket_ + " PULSE_COOKIE=" + folder_.file("cookie"); }
    // Runs a shell command as a client of this server.
    RunResult client(const std::string& command) const;

private:
    TempDir folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace hosttest
