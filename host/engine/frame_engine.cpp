/*
 * Makes each picture by fading the last one and letting the plug-in draw over it. Both drawFrame
 * forms fill audio_, one by analysis and one by copying, and then share fadeAndRender. During a
 * blend the two designs keep their trails in separate buffers, and the caller's picture receives
 * only their mix.
 */
#include "host/engine/frame_engine.h"

#include "host/picture/frame_blend.h"
#include "host/picture/frame_fade.h"

namespace skelmir::host {

FrameEngine::FrameEngine(const PluginDescriptor& plugin, int sampleRate, Size draw, double decay)
    : plugin_(&plugin), analysis_(sampleRate), draw_(draw), decay_(decay) {}

// framePixels() reads draw_, so draw_ must stay declared before the two buffers.
FrameEngine::FrameEngine(DesignShow& show, int sampleRate, Size draw)
    : show_(&show), analysis_(sampleRate), draw_(draw), outgoing_(framePixels(), 0), incoming_(framePixels(), 0) {}

void FrameEngine::drawFrame(const SoundWindow& sound, const std::uint32_t* previous, std::uint32_t* pixels) {
    analysis_.analyse(sound, audio_);
    fadeAndRender(previous, pixels);
}

void FrameEngine::drawFrame(const AudioFrame& audio, const std::uint32_t* previous, std::uint32_t* pixels) {
    audio_ = audio;
    fadeAndRender(previous, pixels);
}

void FrameEngine::fadeAndRender(const std::uint32_t* previous, std::uint32_t* pixels) {
    if (show_ == nullptr) {
        fadeFrame(previous, pixels, framePixels(), decay_);
        plugin_->render(pixels, draw_.width, draw_.height, draw_.width, &audio_);
        return;
    }
    // Moves the show on by one frame, so drawing the same moment twice also advances its timing.
    const DesignShow::Frame frame = show_->nextFrame();
    if (frame.outgoing != nullptr) {
        drawBlend(frame, previous, pixels);
        return;
    }
    fadeFrame(previous, pixels, framePixels(), frame.incomingDecay);
    frame.incoming->render(pixels, draw_.width, draw_.height, draw_.width, &audio_);
}

void FrameEngine::drawBlend(const DesignShow::Frame& frame, const std::uint32_t* previous, std::uint32_t* pixels) {
    const std::size_t n = framePixels();
    // The outgoing design goes on from the picture so far; the incoming one
    // starts from black.
    fadeFrame(frame.blendStarts ? previous : outgoing_.data(), outgoing_.data(), n, frame.outgoingDecay);
    // Both plug-ins get the same audio_, so the two designs follow the same sound.
    frame.outgoing->render(outgoing_.data(), draw_.width, draw_.height, draw_.width, &audio_);
    fadeFrame(frame.blendStarts ? nullptr : incoming_.data(), incoming_.data(), n, frame.incomingDecay);
    frame.incoming->render(incoming_.data(), draw_.width, draw_.height, draw_.width, &audio_);
    // The first write to `pixels` in a blend, after `previous` has been read, since the two may be
    // the same memory.
    crossFade(outgoing_.data(), incoming_.data(), pixels, n, frame.share);
}

}  // namespace skelmir::host
