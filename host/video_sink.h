// Where rendered frames go. Every sink takes whole frames in order,
// width x height pixels 0x..RRGGBB, row 0 at the top, tightly packed, and
// only makes its output appear under the final name in finish().
//
// Frames are handed to the sink's worker thread (PipelinedSink) so that the
// next frame renders while this one is converted and written; a conversion
// step (such as yuv420p on several threads) slots in there.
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

enum class OutputKind { Mp4, Webm, Png, PngSequence };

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
// PNG sequence, else by extension .mp4, .webm, .png. Throws a usage error.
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

// The ffmpeg command line that encodes raw frames from stdin (bgr0) with the
// output's audio into `target`.
std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target);

}  // namespace skelmir::host
