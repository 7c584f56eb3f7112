#include "host/base/log.h"

#include <cstdio>

namespace skelmir::host {

namespace {

Verbosity verbosity = Verbosity::Normal;

void say(const char* kind, const std::string& text) {
    // One write a line, so that lines of processes writing side by side
    // (render --jobs) do not run into each other.
    const std::string line = std::string("skelmir: ") + kind + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void setVerbosity(Verbosity given) { verbosity = given; }

bool quiet() { return verbosity == Verbosity::Quiet; }

void note(const std::string& text) {
    if (!quiet()) say("", text);
}

void warn(const std::string& text) { say("warning: ", text); }

void error(const std::string& text) { say("", text); }

}  // namespace skelmir::host
