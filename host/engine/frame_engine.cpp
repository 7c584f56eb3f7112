#include "host/engine/frame_engine.h"

#include "host/picture/frame_fade.h"

namespace skelmir::host {

FrameEngine::FrameEngine(const PluginDescriptor& plugin, int sampleRate, Size draw, double decay)
    : plugin_(plugin), analysis_(sampleRate), draw_(draw), decay_(decay) {}

void FrameEngine::drawFrame(const SoundWindow& sound, const std::uint32_t* previous, std::uint32_t* pixels) {
    analysis_.analyse(sound, audio_);
    fadeAndRender(previous, pixels);
}

void FrameEngine::drawFrame(const AudioFrame& audio, const std::uint32_t* previous, std::uint32_t* pixels) {
    audio_ = audio;
    fadeAndRender(previous, pixels);
}

void FrameEngine::fadeAndRender(const std::uint32_t* previous, std::uint32_t* pixels) {
    fadeFrame(previous, pixels, framePixels(), decay_);
    plugin_.render(pixels, draw_.width, draw_.height, draw_.width, &audio_);
}

}  // namespace skelmir::host
