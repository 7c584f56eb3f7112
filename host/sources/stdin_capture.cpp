/*
 * A reader thread moves raw PCM from standard input into the ring as stereo floats. It sleeps in
 * poll() on both the input and a private stop pipe, so the destructor can wake it while no sound
 * arrives. Bytes of an incomplete frame are carried over to the next read.
 */
#include "host/sources/stdin_capture.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/base/host_error.h"

namespace skelmir::host {

StdinCapture::StdinCapture(const RawFormat& format, CaptureRing& ring) : format_(format), ring_(ring) {
    if (isatty(STDIN_FILENO)) {
        throw HostError("standard input is a terminal; pipe raw sound into `skelmir live -`, e.g. " +
                        std::string("parec -d @DEFAULT_MONITOR@ --latency-msec=10 | skelmir live -"));
    }
    if (pipe(stop_) != 0) throw HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
    ring_.setCapturing("standard input");
    // Started last, since run() uses the stop pipe and may mark the ring as ended at once.
    thread_ = std::thread([this] { run(); });
}

StdinCapture::~StdinCapture() {
    const char wake = 1;
    if (write(stop_[1], &wake, 1) < 0) {
        // The reader then stops at the end of the input instead.
    }
    // The pipe is closed only after the join, because the thread polls its read end until then.
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
}

void StdinCapture::run() {
    pthread_setname_np(pthread_self(), "skelmir-stdin");
    const int frameBytes = format_.bytesPerFrame();
    // About 5 ms a read at 48 kHz; a partial frame waits for the next read.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(frameBytes) * 256);
    std::vector<float> stereo(256 * 2);
    std::size_t held = 0;
    std::string failure;  // why reading stopped, when it failed
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            failure = std::string("cannot wait for standard input: ") + std::strerror(errno);
            break;
        }
        // Stopping wins over waiting input, and returns without marking the ring as ended.
        if (fds[1].revents != 0) return;
        // Fewer than frameBytes bytes are held here, so there is room to read and a result of 0
        // means the end of input.
        const ssize_t got = read(STDIN_FILENO, bytes.data() + held, bytes.size() - held);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) {
            failure = std::string("cannot read standard input: ") + std::strerror(errno);
            break;
        }
        if (got == 0) break;
        held += static_cast<std::size_t>(got);
        const std::size_t frames = held / static_cast<std::size_t>(frameBytes);
        rawToStereo(bytes.data(), static_cast<std::int64_t>(frames), format_, stereo.data());
        ring_.write(stereo.data(), static_cast<std::int64_t>(frames));
        const std::size_t used = frames * static_cast<std::size_t>(frameBytes);
        // With 4-byte frames, 13 bytes give 3 frames and leave 1 byte to move to the front.
        std::memmove(bytes.data(), bytes.data() + used, held - used);
        held -= used;
    }
    ring_.setEnded(failure);
}

}  // namespace skelmir::host
