// Where rendered frames go. Every sink takes whole frames in order,
// width x height pixels 0x..RRGGBB, row 0 at the top, tightly packed, and
// only makes its output appear under the final name in finish().
//
// Video (.mp4, .webm, .y4m) goes through a ConvertingSink: each frame is
// copied out at once, so the next one renders while several threads turn
// frames into yuv420p and one more writes them, in order, to the encoder or
// the file. PNG output goes through a PipelinedSink, one worker thread.
// Either way a few frames are in flight, whatever the track's length.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skelmir::host {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const std::uint32_t* pixels) = 0;
    virtual void finish() = 0;
};

enum class OutputKind { Mp4, Webm, Y4m, Png, PngSequence };

struct VideoOutput {
    OutputKind kind = OutputKind::Mp4;
    std::string path;     // file, or folder for a sequence
    int width = 1280;
    int height = 720;
    int fps = 60;
    // For video: the track whose audio goes into the file, and the stretch.
    std::string audioPath;
    double startSeconds = 0.0;
    double durationSeconds = 0.0;
};

// Decides the kind from the name: an existing folder or a trailing '/' is a
// PNG sequence, else by extension .mp4, .webm, .y4m, .png. Throws a usage
// error.
OutputKind outputKindOf(const std::string& path);

// Opens the sink for `output`, behind a worker thread.
std::unique_ptr<FrameSink> openSink(const VideoOutput& output);

// Runs `inner` on a worker thread with a few frames in flight.
class PipelinedSink : public FrameSink {
public:
    PipelinedSink(std::unique_ptr<FrameSink> inner, std::size_t framePixels, std::size_t depth = 4);
    ~PipelinedSink() override;
    void write(const std::uint32_t* pixels) override;
    void finish() override;

private:
    void run();
    void rethrow();

    std::unique_ptr<FrameSink> inner_;
    std::size_t framePixels_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint32_t>> free_;
    std::deque<std::vector<std::uint32_t>> full_;
    bool closing_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

// Where a ConvertingSink's yuv420p frames go, in order.
class YuvTarget {
public:
    virtual ~YuvTarget() = default;
    virtual void write(const std::uint8_t* frame, std::size_t bytes) = 0;
    virtual void finish() = 0;
};

// Converts frames to yuv420p (see yuv_convert.h) on `threads` threads, whole
// frames at a time, and hands them to `target` in order on a writer thread.
// A failure of the target stops the pipeline; the next write() or finish()
// throws it.
class ConvertingSink : public FrameSink {
public:
    ConvertingSink(std::unique_ptr<YuvTarget> target, int width, int height, int threads);
    ~ConvertingSink() override;
    void write(const std::uint32_t* pixels) override;
    void finish() override;

private:
    enum class SlotState { Free, Filled, Converting, Converted };
    struct Slot {
        std::vector<std::uint32_t> pixels;
        std::vector<std::uint8_t> yuv;
        SlotState state = SlotState::Free;
    };
    void convertLoop();
    void writeLoop();
    void fail();
    void stopAll();

    std::unique_ptr<YuvTarget> target_;
    int width_, height_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t filled_ = 0;     // frames handed in
    std::int64_t converting_ = 0; // frames taken by a converter
    std::int64_t written_ = 0;    // frames the target has
    bool closing_ = false;
    bool failed_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> converters_;
    std::thread writer_;
};

// Threads that convert frames for a ConvertingSink: a few, leaving the
// cores to the encoder.
int conversionThreads();

// The first line of a YUV4MPEG2 stream of our frames.
std::string y4mHeader(int width, int height, int fps);

// The ffmpeg command line that encodes yuv420p frames from stdin with the
// output's audio into `target`. H.264 is x264 -preset veryfast -crf 23; the
// matrix, range and chroma siting are stated on input and output.
std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target);

}  // namespace skelmir::host
