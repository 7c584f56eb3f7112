// The renderer draws straight into the pipeline's buffers (nextFrame,
// submit), so no frame is copied. Behind them, for video, several threads
// turn frames into yuv420p while one more writes them, in order, to the
// encoder or the file; for PNG one thread writes. A few frames are in
// flight, whatever the track's length.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/engine/frame_sink.h"

namespace skelmir::host {

// One frame as the pipeline's writer sees it: the pixels as drawn, and what
// the converter threads made of them (for video, yuv420p: yuv_convert.h).
struct PipelineFrame {
    const std::uint32_t* pixels = nullptr;
    const std::uint8_t* converted = nullptr;
    std::size_t convertedBytes = 0;
    // The writer's own memory (FrameWriter::frameMemory) that `converted`
    // lies in, for it to keep as long as it likes; null for the pipeline's.
    std::shared_ptr<void> memory;
};

// Memory a writer lends for one converted frame, kept alive by `keep`.
struct FrameMemory {
    std::uint8_t* data = nullptr;
    std::shared_ptr<void> keep;
};

// What the converter threads make of each drawn frame: `bytes` bytes laid
// out as the writer wants them. `make` is called once on each converter
// thread, so that each has working state of its own.
using ConvertFrame = std::function<void(const std::uint32_t* drawn, std::uint8_t* out)>;
struct FrameConversion {
    std::size_t bytes = 0;
    std::function<ConvertFrame()> make;
};

// The drawn frame as yuv420p (convertToYuv420).
FrameConversion yuv420Conversion(int width, int height);

// Takes the frames in order, on the pipeline's writer thread.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual void write(const PipelineFrame& frame) = 0;
    virtual void finish() = 0;
    // Memory of `bytes` for the converter threads to convert a frame into,
    // so that the writer can hand it on without a copy (an encoder keeping
    // frames for a while); called on those threads. None by default: the
    // pipeline converts into buffers of its own.
    virtual FrameMemory frameMemory(std::size_t /*bytes*/) { return {}; }
};

// A ring of frame buffers: the caller draws into one while `converters`
// threads (none: no conversion) convert the frames handed in, whole frames
// at a time (by default to yuv420p), and a writer thread gives them to
// `writer` in order. A failure of the writer or a converter stops the
// pipeline; the next call throws it.
class FramePipeline : public FrameSink {
public:
    FramePipeline(std::unique_ptr<FrameWriter> writer, int width, int height, int converters,
                  FrameConversion conversion = {});
    ~FramePipeline() override;
    std::uint32_t* nextFrame() override;
    void submit() override;
    void finish() override;

private:
    enum class SlotState { Free, Drawing, Filled, Converting, Ready };
    struct Slot {
        std::vector<std::uint32_t> pixels;
        std::vector<std::uint8_t> converted;
        FrameMemory lent;  // the writer's, when it lends memory
        SlotState state = SlotState::Free;
    };
    Slot& slot(std::int64_t frame) {
        return slots_[static_cast<std::size_t>(frame % static_cast<std::int64_t>(slots_.size()))];
    }
    void convertLoop();
    void writeLoop();
    void fail();
    void stopAll();

    std::unique_ptr<FrameWriter> writer_;
    int width_, height_;
    bool convert_;
    FrameConversion conversion_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t filled_ = 0;      // frames handed in
    std::int64_t converting_ = 0;  // frames taken by a converter
    std::int64_t written_ = 0;     // frames the writer has
    bool closing_ = false;
    bool failed_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> converters_;
    std::thread writerThread_;
};

// Threads that convert frames for a video FramePipeline: a few, leaving the
// cores to the encoder.
int conversionThreads();

}  // namespace skelmir::host
