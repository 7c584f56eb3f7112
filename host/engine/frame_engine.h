// From the sound of a frame to the finished picture: the analysis into the
// plug-in's AudioFrame, the last picture faded by the decay, the plug-in's
// drawing on top, at the size the plug-in draws. It drives a loaded plug-in
// through its descriptor only, so every host shares it: the commands, the
// GStreamer element and the page.
#pragma once

#include <cstdint>

#include "host/analysis/frame_analysis.h"
#include "host/picture/picture_size.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

class FrameEngine {
public:
    // `plugin` initialised and its settings loaded; it must outlive the
    // engine, and nothing else may call it while the engine draws.
    FrameEngine(const PluginDescriptor& plugin, int sampleRate, Size draw, double decay);

    Size drawSize() const { return draw_; }
    std::size_t framePixels() const { return static_cast<std::size_t>(draw_.width) * draw_.height; }
    double decay() const { return decay_; }
    void setDecay(double decay) { decay_ = decay; }
    // Samples on either side of a frame's moment that its analysis reads.
    std::int64_t reach() const { return analysis_.reach(); }

    // `previous` (null: black; may be `pixels`) faded into `pixels`, then the
    // plug-in's drawing of `sound` on top.
    void drawFrame(const SoundWindow& sound, const std::uint32_t* previous, std::uint32_t* pixels);
    // The same from an AudioFrame made before (recorded records, as `analyze
    // --dump` writes them), given to the plug-in as it is.
    void drawFrame(const AudioFrame& audio, const std::uint32_t* previous, std::uint32_t* pixels);
    // What the plug-in was given for the last frame drawn.
    const AudioFrame& lastAudio() const { return audio_; }

private:
    void fadeAndRender(const std::uint32_t* previous, std::uint32_t* pixels);

    const PluginDescriptor& plugin_;
    FrameAnalysis analysis_;
    Size draw_;
    double decay_;
    AudioFrame audio_{};
};

}  // namespace skelmir::host
