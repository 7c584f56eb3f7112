#include "host/common/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/common/host_error.h"

namespace skelmir::host {

void bufferStandardOutput() {
    if (isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

int finishStandardOutput(int exitCode) {
    errno = 0;
    std::cout.flush();  // through stdout's own buffer, which it flushes
    const bool streamFailed = !std::cout.good();
    const int streamError = streamFailed ? errno : 0;
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = errno;
    const bool earlierError = std::ferror(stdout) != 0;
    // Closing reports what the last write could not (e.g. on NFS). The
    // descriptor, not the stream: the C++ streams flush it again at exit,
    // with nothing left to write. Closed already is no loss.
    errno = 0;
    const bool closeFailed = close(STDOUT_FILENO) != 0 && errno != EBADF;
    const int closeError = closeFailed ? errno : 0;
    if (!streamFailed && !flushFailed && !earlierError && !closeFailed) return exitCode;
    const int why = streamError != 0 ? streamError : flushError != 0 ? flushError : closeError;
    std::fprintf(stderr, "skelmir: cannot write the standard output%s%s\n", why != 0 ? ": " : "",
                 why != 0 ? std::strerror(why) : "");
    return exitCode == 0 ? kExitFailure : exitCode;
}

}  // namespace skelmir::host
