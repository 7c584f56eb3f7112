// `skelmir live -`: raw PCM read from standard input on a thread of its own,
// as fast as it comes, into a CaptureRing. Whatever feeds the pipe sets the
// pace (parec and pw-cat send sound as it is recorded); the end of the input
// marks the ring as ended.
#pragma once

#include <thread>

#include "host/sources/capture_ring.h"
#include "host/analysis/raw_pcm.h"

namespace skelmir::host {

class StdinCapture {
public:
    // Throws HostError when standard input is a terminal.
    StdinCapture(const RawFormat& format, CaptureRing& ring);
    ~StdinCapture();
    StdinCapture(const StdinCapture&) = delete;
    StdinCapture& operator=(const StdinCapture&) = delete;

private:
    void run();

    RawFormat format_;
    CaptureRing& ring_;
    int stop_[2] = {-1, -1};  // a pipe whose write end wakes the reader to stop
    std::thread thread_;
};

}  // namespace skelmir::host
