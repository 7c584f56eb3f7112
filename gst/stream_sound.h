// The sound of a stream as it arrives, and which of its frames it has made
// whole. Frame n shows the moment floor(n * rate / fps) of the stream
// (frameMoment), as frame n of a render shows that sample of its track; it
// is drawn once every sample its analysis reads has arrived, or at the end
// of the stream, where (as in a render) the frames go on until every sample
// is covered and what lies past the end reads as silence. So the element
// holds back the analysis' reach (512 samples at 44.1 and 48 kHz) and no
// frame is drawn from less sound than render gives it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/analysis/raw_pcm.h"
#include "host/analysis/sample_history.h"
#include "host/analysis/sound_window.h"

namespace skelmir::gst {

class StreamSound {
public:
    StreamSound(const host::RawFormat& format, int fpsNumerator, int fpsDenominator);

    const host::RawFormat& format() const { return format_; }
    // Samples either side of a frame's moment that its analysis reads.
    std::int64_t reach() const { return reach_; }

    // `frames` frames of the format at `bytes`, after those before.
    void append(const unsigned char* bytes, std::int64_t frames);
    // The stream has ended: the frames up to its last sample are whole.
    void end();
    // Samples so far.
    std::int64_t samples() const { return history_.end(); }

    // Whether frame next() has all its sound.
    bool ready() const;
    // The next frame to draw, counted from the stream's first sample.
    std::int64_t next() const { return next_; }
    // The sample at its moment.
    std::int64_t moment() const;
    // Its sound; positionMs counts from the stream's first sample.
    host::SoundWindow window() const;
    // On to the frame after it (drawn or not); the sound no later frame
    // reads is dropped.
    void advance();

private:
    host::RawFormat format_;
    int fpsNumerator_, fpsDenominator_;
    std::int64_t reach_;
    host::SampleHistory history_;
    std::vector<float> stereo_;
    std::int64_t next_ = 0;
    bool ended_ = false;
};

}  // namespace skelmir::gst
