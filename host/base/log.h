// What the program tells its user on stderr, each line starting "skelmir: ".
// How much it says is set once, in main, from the command's --quiet.
#pragma once

#include <string>

namespace skelmir::host {

enum class Verbosity {
    Quiet,   // errors and warnings only
    Normal,  // also what is being done and what was written
};

void setVerbosity(Verbosity verbosity);
bool quiet();

// "skelmir: TEXT": what is being done or was made; nothing when quiet.
void note(const std::string& text);
// "skelmir: warning: TEXT": something the user should know; always.
void warn(const std::string& text);
// "skelmir: TEXT": why the command failed; always.
void error(const std::string& text);

// Where the calling thread's lines go instead of stderr, for a host inside
// another program: the GStreamer element hands them to its bus and debug
// log. Null: stderr again.
enum class LogKind { Note, Warning, Error };
using LogSink = void (*)(void* context, LogKind kind, const std::string& text);
void setThreadLogSink(LogSink sink, void* context);

}  // namespace skelmir::host
