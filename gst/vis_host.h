// What the element does, GStreamer aside: the plug-in session its
// properties name, and for each stream the sound, the engine (analysis,
// fade, drawing; host/engine) and the picture at the size the plug-in
// draws. The GStreamer element (skelmir_vis.cpp) calls it from the thread
// that changes its state and, once streaming, from the streaming thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gst/element_options.h"
#include "gst/stream_sound.h"
#include "host/engine/frame_engine.h"
#include "host/session/plugin_session.h"

namespace skelmir::gst {

class VisHost {
public:
    // Checks the options and loads the plug-in and its settings, as every
    // command does. Throws HostError naming the file or the property and
    // the problem.
    explicit VisHost(const ElementOptions& options);

    // A stream's formats: its sound, the output's size and frame rate. The
    // picture starts black; the plug-in goes on as it was. Returns whether
    // the sound starts again (its format or the frame rate changed: frames
    // then count from the next sample). Throws HostError for a draw-size of
    // another shape than the output.
    bool configure(const host::RawFormat& sound, host::Size output, int fpsNumerator, int fpsDenominator);
    bool configured() const { return sound_ != nullptr; }
    host::Size drawSize() const { return engine_->drawSize(); }
    host::Size outputSize() const { return output_; }
    // Samples either side of a frame's moment that the analysis reads.
    std::int64_t reach() const { return sound_->reach(); }

    // The plug-in started afresh on the calling thread, which will draw:
    // its initialize seeds this thread's random draws (the plug-in's are
    // per thread), then the settings are read again; the picture is black.
    // Once it has drawn, the plug-in file is loaded again, since initialize
    // leaves some of what drawing changes: the state is then that of a new
    // render (a seek in a player starts the picture as render --start
    // does). Throws HostError naming the file.
    void restart();
    // The sound starts again from the next sample (a seek, a gap): frames
    // count from there; the picture fades on from the last one.
    void resync();

    StreamSound& sound() { return *sound_; }
    // Draws the next frame of the sound over the last picture, faded by
    // `decay`, and moves on. `positionMs`: the frame's time in the track.
    void drawNext(std::uint32_t positionMs, double decay);
    const std::uint32_t* picture() const { return picture_.data(); }

private:
    void load();

    ElementOptions options_;
    std::unique_ptr<host::PluginSession> session_;
    bool drawnSinceLoad_ = false;
    std::unique_ptr<StreamSound> sound_;
    std::unique_ptr<host::FrameEngine> engine_;
    host::Size output_, draw_;
    double decay_ = host::kDefaultDecay;  // the first frame's: the property's or the design's
    int fpsNumerator_ = 0, fpsDenominator_ = 1;
    std::vector<std::uint32_t> picture_;
    bool black_ = true;  // the next frame fades from black
};

}  // namespace skelmir::gst
