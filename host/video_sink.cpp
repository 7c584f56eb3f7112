#include "host/video_sink.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host_error.h"
#include "host/output_file.h"
#include "host/png_writer.h"
#include "host/subprocess.h"

namespace skelmir::host {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char a = text[text.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

std::string seconds(double s) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// Video through the ffmpeg program: raw frames on its stdin.
class FfmpegSink : public FrameSink {
public:
    explicit FfmpegSink(const VideoOutput& output)
        : output_(output), temp_(output.path),
          process_(ffmpegCommand(output, temp_.temp()), "ffmpeg (encoding " + output.path + ")") {}
    void write(const std::uint32_t* pixels) override {
        process_.write(pixels, static_cast<std::size_t>(output_.width) * output_.height * 4);
    }
    void finish() override {
        process_.finish();
        temp_.commit();
    }

private:
    VideoOutput output_;
    TempPath temp_;
    PipedProcess process_;
};

class PngSink : public FrameSink {
public:
    explicit PngSink(const VideoOutput& output) : output_(output) { checkWritableFolder(output.path); }
    void write(const std::uint32_t* pixels) override {
        pixels_.assign(pixels, pixels + static_cast<std::size_t>(output_.width) * output_.height);
    }
    void finish() override {
        if (pixels_.empty()) throw HostError("no frame rendered for " + output_.path);
        writePng(output_.path, pixels_.data(), output_.width, output_.height, output_.width);
    }

private:
    VideoOutput output_;
    std::vector<std::uint32_t> pixels_;
};

class PngSequenceSink : public FrameSink {
public:
    explicit PngSequenceSink(const VideoOutput& output) : output_(output) {
        std::string folder = output.path;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        folder_ = folder;
        if (mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) {
            throw HostError("cannot create folder " + folder_ + ": " + std::strerror(errno));
        }
        checkWritableFolder(folder_ + "/frame-000001.png");
    }
    void write(const std::uint32_t* pixels) override {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(++count_));
        writePng(folder_ + name, pixels, output_.width, output_.height, output_.width);
    }
    void finish() override {}

private:
    VideoOutput output_;
    std::string folder_;
    long long count_ = 0;
};

}  // namespace

OutputKind outputKindOf(const std::string& path) {
    struct stat st {};
    if (!path.empty() && (path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
        return OutputKind::PngSequence;
    }
    if (endsWith(path, ".mp4")) return OutputKind::Mp4;
    if (endsWith(path, ".webm")) return OutputKind::Webm;
    if (endsWith(path, ".png")) return OutputKind::Png;
    throw usageError("cannot tell what to write for " + path +
                     ": name a .mp4, .webm or .png file, or a folder (ending in /) for PNG frames");
}

std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target) {
    std::vector<std::string> cmd = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgr0",
        "-s", std::to_string(output.width) + "x" + std::to_string(output.height),
        "-r", std::to_string(output.fps), "-i", "pipe:0",
        "-ss", seconds(output.startSeconds), "-t", seconds(output.durationSeconds),
        "-i", output.audioPath,
        "-map", "0:v:0", "-map", "1:a:0", "-ac", "2"};
    if (output.kind == OutputKind::Webm) {
        cmd.insert(cmd.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0", "-crf", "32",
                               "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
                               "-c:a", "libopus", "-b:a", "160k", "-f", "webm"});
    } else {
        cmd.insert(cmd.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast",
                               "-crf", "20", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                               "-f", "mp4"});
    }
    cmd.insert(cmd.end(), {"-t", seconds(output.durationSeconds), target});
    return cmd;
}

std::unique_ptr<FrameSink> openSink(const VideoOutput& output) {
    std::unique_ptr<FrameSink> sink;
    switch (output.kind) {
        case OutputKind::Mp4:
        case OutputKind::Webm: sink = std::make_unique<FfmpegSink>(output); break;
        case OutputKind::Png: sink = std::make_unique<PngSink>(output); break;
        case OutputKind::PngSequence: sink = std::make_unique<PngSequenceSink>(output); break;
    }
    return std::make_unique<PipelinedSink>(std::move(sink),
                                           static_cast<std::size_t>(output.width) * output.height);
}

PipelinedSink::PipelinedSink(std::unique_ptr<FrameSink> inner, std::size_t framePixels, std::size_t depth)
    : inner_(std::move(inner)), framePixels_(framePixels) {
    for (std::size_t i = 0; i < depth; ++i) free_.emplace_back(framePixels);
    worker_ = std::thread([this] { run(); });
}

PipelinedSink::~PipelinedSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        stopped_ = true;
        full_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void PipelinedSink::run() {
    for (;;) {
        std::vector<std::uint32_t> frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            if (full_.empty() || stopped_) return;
            frame = std::move(full_.front());
            full_.pop_front();
        }
        try {
            inner_->write(frame.data());
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::current_exception();
            stopped_ = true;
            changed_.notify_all();
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(frame));
        changed_.notify_all();
    }
}

void PipelinedSink::rethrow() {
    if (error_) std::rethrow_exception(error_);
}

void PipelinedSink::write(const std::uint32_t* pixels) {
    std::vector<std::uint32_t> frame;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || stopped_; });
        rethrow();
        frame = std::move(free_.back());
        free_.pop_back();
    }
    std::memcpy(frame.data(), pixels, framePixels_ * sizeof *pixels);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(std::move(frame));
    }
    changed_.notify_all();
}

void PipelinedSink::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    worker_.join();
    rethrow();
    inner_->finish();
}

}  // namespace skelmir::host
