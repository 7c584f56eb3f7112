/*
 * Passes each frame from sound to picture to sink, with the control choosing at the top of every
 * turn whether to draw, hold or stop. RunUpSink can stand between the loop and another sink,
 * keeping the first frames out of that sink while the engine still draws them.
 */
#include "host/engine/frame_loop.h"

namespace skelmir::host {

std::int64_t runFrameLoop(SoundSource& source, FrameEngine& engine, FrameSink& sink, LoopControl& control) {
    SoundWindow sound;
    const std::uint32_t* previous = nullptr;  // black
    std::int64_t drawn = 0;
    for (;;) {
        const LoopControl::Step step = control.beforeFrame();
        if (step == LoopControl::Step::Stop) break;
        if (step == LoopControl::Step::Draw) {
            if (!source.next(sound)) break;
            std::uint32_t* pixels = sink.nextFrame();
            engine.drawFrame(sound, previous, pixels);
            sink.submit();
            previous = pixels;
            ++drawn;
        }
        control.afterFrame(drawn);
    }
    sink.finish();
    return drawn;
}

RunUpSink::RunUpSink(FrameSink& sink, std::int64_t skip, std::size_t framePixels) : sink_(sink), skip_(skip) {
    if (skip > 0) own_[0].resize(framePixels), own_[1].resize(framePixels);
}

std::uint32_t* RunUpSink::nextFrame() {
    // Two buffers in turn keep the last frame readable while the next is drawn: with a skip of 3,
    // frames 0, 1 and 2 use buffers 0, 1 and 0.
    return frame_ < skip_ ? own_[frame_ & 1].data() : sink_.nextFrame();
}

void RunUpSink::submit() {
    if (frame_++ >= skip_) sink_.submit();
}

}  // namespace skelmir::host
