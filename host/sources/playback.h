// The sound of `play`: a track decoded as it plays through the sound
// output, whose clock sets the pace. Each frame is the window around the
// sample being heard, the window a render makes for the same sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/analysis/sample_history.h"
#include "host/engine/sound_source.h"
#include "host/sources/audio_decoder.h"

namespace skelmir::host {

class SdlAudioOut;

class Playback : public SoundSource {
public:
    // Opens the sound output, paused (SDL must be set up: SdlShutdown);
    // the decoder must outlive the playback. Throws HostError.
    explicit Playback(AudioDecoder& decoder);
    ~Playback() override;

    int sampleRate() const override { return rate_; }
    void setPaused(bool paused);
    // False once the track's last sample has been heard.
    bool next(SoundWindow& window) override;

private:
    // Decodes as far ahead of the device as its ring allows.
    void topUp();

    AudioDecoder& decoder_;
    int rate_;
    std::int64_t reach_;
    std::unique_ptr<SdlAudioOut> audio_;
    SampleHistory history_;
    std::vector<float> chunk_;
    bool decodedAll_ = false;
    std::int64_t decoded_ = 0;
};

}  // namespace skelmir::host
