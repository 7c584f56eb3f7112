#include "host/video/video_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_decoder.h"
#include "host/common/host_error.h"
#include "host/common/output_file.h"
#include "host/common/paths.h"
#include "host/common/subprocess.h"
#include "host/video/encoder_command.h"
#include "host/video/png_writer.h"

namespace skelmir::host {

namespace {

// Video through the ffmpeg program: yuv420p frames on its stdin, and the
// track's sound, decoded here, on a second pipe from a thread of its own
// (ffmpeg reads the two as it needs them, so neither may wait for the other).
class FfmpegWriter : public FrameWriter {
public:
    explicit FfmpegWriter(const VideoOutput& output)
        : temp_(output.path),
          decoder_(std::make_unique<AudioDecoder>(output.audioPath)),
          process_(ffmpegCommand(output, temp_.temp(), decoder_->sampleRate()), "ffmpeg (encoding " + output.path + ")",
                   true) {
        const double rate = decoder_->sampleRate();
        const std::int64_t first = std::llround(output.startSeconds * rate);
        const std::int64_t count = std::llround(output.durationSeconds * rate);
        sound_ = std::thread([this, first, count] { feedSound(first, count); });
    }
    ~FfmpegWriter() override {
        process_.kill();  // a write of the sound under way fails now
        if (sound_.joinable()) sound_.join();
    }
    void write(const PipelineFrame& frame) override { process_.write(frame.yuv, frame.yuvBytes); }
    void finish() override {
        process_.closeInput();  // ffmpeg then takes the rest of the sound
        sound_.join();
        if (soundError_) std::rethrow_exception(soundError_);
        process_.finish();
        temp_.commit();
    }

private:
    // `count` stereo samples from `first`, read as the picture's feed reads
    // them (a short read is not the end; nothing read is), silence after.
    void feedSound(std::int64_t first, std::int64_t count) {
        try {
            decoder_->seek(first);
            std::vector<float> chunk(2 * 4096);
            bool ended = false;
            while (count > 0) {
                const std::int64_t want = std::min<std::int64_t>(count, 4096);
                std::int64_t got = ended ? 0 : decoder_->readStereo(chunk.data(), want);
                if (got <= 0) {
                    ended = true;
                    got = want;
                    std::fill(chunk.begin(), chunk.begin() + 2 * want, 0.0f);
                }
                if (!process_.writeSecond(chunk.data(), static_cast<std::size_t>(got) * 2 * sizeof(float))) break;
                count -= got;
            }
        } catch (...) {
            soundError_ = std::current_exception();
        }
        process_.closeSecond();
    }

    TempPath temp_;
    std::unique_ptr<AudioDecoder> decoder_;  // the sound thread's own
    PipedProcess process_;
    std::thread sound_;
    std::exception_ptr soundError_;
};

// YUV4MPEG2: a header line, then each frame after a "FRAME" line. It holds
// no sound.
class Y4mWriter : public FrameWriter {
public:
    explicit Y4mWriter(const VideoOutput& output) : file_(output.path) {
        const std::string header = y4mHeader(output.width, output.height, output.fps);
        file_.write(header.data(), header.size());
    }
    void write(const PipelineFrame& frame) override {
        static const char kFrame[] = "FRAME\n";
        file_.write(kFrame, sizeof kFrame - 1);
        file_.write(frame.yuv, frame.yuvBytes);
    }
    void finish() override { file_.commit(); }

private:
    OutputFile file_;
};

class PngWriter : public FrameWriter {
public:
    explicit PngWriter(const VideoOutput& output) : output_(output) { checkWritableFolder(output.path); }
    void write(const PipelineFrame& frame) override {
        pixels_.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(output_.width) * output_.height);
    }
    void finish() override {
        if (pixels_.empty()) throw HostError("no frame rendered for " + output_.path);
        writePng(output_.path, pixels_.data(), output_.width, output_.height, output_.width);
    }

private:
    VideoOutput output_;
    std::vector<std::uint32_t> pixels_;
};

class PngSequenceWriter : public FrameWriter {
public:
    explicit PngSequenceWriter(const VideoOutput& output) : output_(output) {
        folder_ = withoutTrailingSlashes(output.path);
        makeFolder(folder_);
        checkWritableFolder(folder_ + "/frame-000001.png");
    }
    void write(const PipelineFrame& frame) override {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(++count_));
        writePng(folder_ + name, frame.pixels, output_.width, output_.height, output_.width);
    }
    void finish() override {}

private:
    VideoOutput output_;
    std::string folder_;
    long long count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> openSink(const VideoOutput& output) {
    std::unique_ptr<FrameWriter> writer;
    int converters = conversionThreads();
    switch (output.kind) {
        case OutputKind::Mp4:
        case OutputKind::Webm:
            writer = std::make_unique<FfmpegWriter>(output);
            break;
        case OutputKind::Y4m:
            writer = std::make_unique<Y4mWriter>(output);
            break;
        case OutputKind::Png:
            writer = std::make_unique<PngWriter>(output);
            converters = 0;
            break;
        case OutputKind::PngSequence:
            writer = std::make_unique<PngSequenceWriter>(output);
            converters = 0;
            break;
    }
    return std::make_unique<FramePipeline>(std::move(writer), output.width, output.height, converters);
}

}  // namespace skelmir::host
