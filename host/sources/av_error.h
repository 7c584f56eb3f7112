// Errors of the FFmpeg libraries, as the host reports them.
#pragma once

#include <string>

namespace skelmir::host {

// An FFmpeg error code as text, e.g. "Invalid argument".
std::string avErrorText(int code);

// Throws HostError("`what`: <text of code>") when `code` is negative;
// returns it otherwise.
int avCheck(int code, const std::string& what);

// Only FFmpeg's errors reach stderr, once per process.
void quietFfmpegLogs();

}  // namespace skelmir::host
