// Where the sound of each frame comes from: a track read in order (render,
// analyze), a track being played (play), the sound server or standard input
// (live), a GStreamer stream. A source decides which samples belong to the
// next frame; the engine analyses them.
#pragma once

#include "host/analysis/sound_window.h"

namespace skelmir::host {

class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual int sampleRate() const = 0;
    // The sound of the next frame, valid until the next call; false when
    // there is no next frame. Throws HostError when the sound fails.
    virtual bool next(SoundWindow& window) = 0;
};

}  // namespace skelmir::host
