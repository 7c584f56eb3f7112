/*
 * Turns raw stream bytes into stereo history and works out which numbered frame can be drawn from
 * it. The caller appends sound, draws from window() while ready() holds, then calls advance(),
 * which moves the frame number and trims the history together.
 */
#include "gst/stream_sound.h"

#include "host/analysis/frame_analysis.h"
#include "host/analysis/frame_clock.h"

namespace skelmir::gst {

StreamSound::StreamSound(const host::RawFormat& format, int fpsNumerator, int fpsDenominator)
    : format_(format),
      fpsNumerator_(fpsNumerator),
      fpsDenominator_(fpsDenominator),
      reach_(host::FrameAnalysis::reachAt(format.rate)) {}

void StreamSound::append(const unsigned char* bytes, std::int64_t frames) {
    if (frames <= 0) return;
    stereo_.resize(static_cast<std::size_t>(frames) * 2);
    host::rawToStereo(bytes, frames, format_, stereo_.data());
    history_.append(stereo_.data(), frames);
}

void StreamSound::end() { ended_ = true; }

std::int64_t StreamSound::moment() const {
    return host::frameMoment(next_, format_.rate, fpsNumerator_, fpsDenominator_);
}

bool StreamSound::ready() const {
    if (ended_) return next_ < host::framesCovering(history_.end(), format_.rate, fpsNumerator_, fpsDenominator_);
    // At 48 kHz and 60 fps frame 1 has moment 800, so with a reach of 512 it waits for 1312
    // samples.
    return moment() + reach_ <= history_.end();
}

host::SoundWindow StreamSound::window() const { return host::windowAround(history_, moment(), format_.rate); }

void StreamSound::advance() {
    ++next_;
    // The frame number has already moved on, so this keeps just what the new frame can reach back
    // to.
    history_.dropBefore(moment() - reach_);
}

}  // namespace skelmir::gst
