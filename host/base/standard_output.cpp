#include "host/base/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "host/base/host_error.h"
#include "host/base/log.h"

namespace skelmir::host {

namespace {

// std::cout's buffer: written with write(2), so that the first failure is
// kept with its reason (a stream only knows that something failed).
class KeptErrorBuffer : public std::streambuf {
public:
    KeptErrorBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!writeOut()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return writeOut() ? 0 : -1; }

private:
    bool writeOut() {
        const char* at = pbase();
        while (at < pptr() && error_ == 0) {
            const ssize_t n = write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) error_ = n < 0 ? errno : EIO;
            if (n > 0) at += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);  // what could not be written is lost
        return error_ == 0;
    }

    char buffer_[1 << 16];
    int error_ = 0;
};

KeptErrorBuffer* keptErrors = nullptr;
std::streambuf* original = nullptr;

}  // namespace

void takeOverStandardOutput() {
    static KeptErrorBuffer buffer;
    keptErrors = &buffer;
    original = std::cout.rdbuf(&buffer);
}

int finishStandardOutput(int exitCode) {
    std::cout.flush();
    int why = keptErrors != nullptr ? keptErrors->error() : 0;
    bool failed = why != 0 || !std::cout.good();
    if (original != nullptr) std::cout.rdbuf(original);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        failed = true;
        if (why == 0) why = errno;
    }
    // Closing reports what the last write could not (e.g. on NFS). The
    // descriptor, not the stream: the C++ streams flush at exit, with
    // nothing left to write. Closed already is no loss.
    errno = 0;
    if (close(STDOUT_FILENO) != 0 && errno != EBADF) {
        failed = true;
        if (why == 0) why = errno;
    }
    if (!failed) return exitCode;
    error(std::string("cannot write the standard output") + (why != 0 ? ": " + std::string(std::strerror(why)) : ""));
    return exitCode == 0 ? kExitFailure : exitCode;
}

}  // namespace skelmir::host
