#include "host/sources/playback.h"

#include <algorithm>

#include "host/analysis/frame_analysis.h"
#include "host/sources/sdl_audio.h"

namespace skelmir::host {

namespace {

// Decoded ahead of the device: enough to ride out a slow frame, and never
// less than a few reads (tracks at very low rates).
constexpr double kAheadSeconds = 0.25;
constexpr std::int64_t kAheadFramesAtLeast = 8192;
constexpr std::int64_t kChunk = 4096;

}  // namespace

Playback::Playback(AudioDecoder& decoder)
    : decoder_(decoder),
      rate_(decoder.sampleRate()),
      reach_(FrameAnalysis::reachAt(rate_)),
      audio_(std::make_unique<SdlAudioOut>(
          rate_, std::max(kAheadFramesAtLeast, static_cast<std::int64_t>(kAheadSeconds * rate_)))),
      chunk_(kChunk * 2) {
    topUp();
}

Playback::~Playback() = default;

void Playback::setPaused(bool paused) { audio_->setPaused(paused); }

void Playback::topUp() {
    while (!decodedAll_) {
        const std::int64_t room = std::min<std::int64_t>(audio_->space(), kChunk);
        if (room < 512) break;
        const std::int64_t got = decoder_.readStereo(chunk_.data(), room);
        if (got <= 0) {
            decodedAll_ = true;
            break;
        }
        history_.append(chunk_.data(), got);
        audio_->push(chunk_.data(), got);
        decoded_ += got;
    }
}

bool Playback::next(SoundWindow& window) {
    topUp();
    const std::int64_t heard = audio_->heardSample();
    // The track is over once its last sample has been heard.
    if (decodedAll_ && audio_->pending() == 0 && heard >= decoded_) return false;
    history_.dropBefore(heard - reach_);
    window = windowAround(history_, heard, rate_);
    return true;
}

}  // namespace skelmir::host
