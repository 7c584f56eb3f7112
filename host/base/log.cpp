#include "host/base/log.h"

#include <cstdio>

namespace skelmir::host {

namespace {

Verbosity verbosity = Verbosity::Normal;
thread_local LogSink threadSink = nullptr;
thread_local void* threadContext = nullptr;

void say(const char* kind, const std::string& text) {
    // One write a line, so that lines of processes writing side by side
    // (render --jobs) do not run into each other.
    const std::string line = std::string("skelmir: ") + kind + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void setVerbosity(Verbosity given) { verbosity = given; }

bool quiet() { return verbosity == Verbosity::Quiet; }

void setThreadLogSink(LogSink sink, void* context) {
    threadSink = sink;
    threadContext = context;
}

void note(const std::string& text) {
    if (quiet()) return;
    if (threadSink != nullptr) return threadSink(threadContext, LogKind::Note, text);
    say("", text);
}

void warn(const std::string& text) {
    if (threadSink != nullptr) return threadSink(threadContext, LogKind::Warning, text);
    say("warning: ", text);
}

void error(const std::string& text) {
    if (threadSink != nullptr) return threadSink(threadContext, LogKind::Error, text);
    say("", text);
}

}  // namespace skelmir::host
