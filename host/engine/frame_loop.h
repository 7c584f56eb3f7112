// The one frame loop of every host: for each frame, the sound from a
// source, the picture from the engine, the frame to a sink, with what the
// host does between frames (a window's events and pace, a render's
// progress) in a LoopControl.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/engine/frame_engine.h"
#include "host/engine/frame_sink.h"
#include "host/engine/sound_source.h"

namespace skelmir::host {

class LoopControl {
public:
    enum class Step {
        Draw,  // draw the next frame
        Hold,  // draw nothing this time round (paused)
        Stop,  // the loop is over
    };
    virtual ~LoopControl() = default;
    // Before each frame.
    virtual Step beforeFrame() = 0;
    // After each turn, `drawn` frames drawn so far.
    virtual void afterFrame(std::int64_t drawn) = 0;
};

// Runs until the source has no more sound or the control stops it, then
// finishes the sink; returns the frames drawn. The first frame fades from
// black.
std::int64_t runFrameLoop(SoundSource& source, FrameEngine& engine, FrameSink& sink, LoopControl& control);

// A sink that draws its first `skip` frames into buffers of its own and
// hands only the rest to `sink`: the run-up of a single frame, so that its
// trails and spin look as they do in a video.
class RunUpSink : public FrameSink {
public:
    RunUpSink(FrameSink& sink, std::int64_t skip, std::size_t framePixels);
    std::uint32_t* nextFrame() override;
    void submit() override;
    void finish() override { sink_.finish(); }

private:
    FrameSink& sink_;
    std::int64_t skip_;
    std::int64_t frame_ = 0;
    std::vector<std::uint32_t> own_[2];
};

}  // namespace skelmir::host
