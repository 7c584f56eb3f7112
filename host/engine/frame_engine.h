// From the sound of a frame to the finished picture: the analysis into the
// plug-in's AudioFrame, the last picture faded by the decay, the plug-in's
// drawing on top, at the size the plug-in draws. It drives a loaded plug-in
// through its descriptor only, so every host shares it: the commands, the
// GStreamer element and the page. With a show of designs it draws what the
// show says each frame: one design, or while a change blends, two plug-ins
// each on a picture of its own, cross-faded.
#pragma once

#include <cstdint>
#include <vector>

#include "host/analysis/frame_analysis.h"
#include "host/engine/design_show.h"
#include "host/picture/picture_size.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

class FrameEngine {
public:
    // `plugin` initialised and its settings loaded; it must outlive the
    // engine, and nothing else may call it while the engine draws.
    FrameEngine(const PluginDescriptor& plugin, int sampleRate, Size draw, double decay);
    // The show's plug-ins instead, and each design's decay; `show` must
    // outlive the engine.
    FrameEngine(DesignShow& show, int sampleRate, Size draw);

    Size drawSize() const { return draw_; }
    std::size_t framePixels() const { return static_cast<std::size_t>(draw_.width) * draw_.height; }
    // The decay of one plug-in's pictures; with a show, the show's.
    double decay() const { return show_ != nullptr ? show_->decay() : decay_; }
    void setDecay(double decay) {
        decay_ = decay;
        if (show_ != nullptr) show_->setDecay(decay);
    }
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
    void drawBlend(const DesignShow::Frame& frame, const std::uint32_t* previous, std::uint32_t* pixels);

    const PluginDescriptor* plugin_ = nullptr;
    DesignShow* show_ = nullptr;
    FrameAnalysis analysis_;
    Size draw_;
    double decay_ = 0;
    AudioFrame audio_{};
    // While a change blends: the outgoing design's picture and the
    // incoming one's. Made before the first frame, so that a change never
    // waits for memory.
    std::vector<std::uint32_t> outgoing_, incoming_;
};

}  // namespace skelmir::host
