#include "host/video_sink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host_error.h"
#include "host/output_file.h"
#include "host/png_writer.h"
#include "host/subprocess.h"
#include "host/yuv_convert.h"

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

// Video through the ffmpeg program: yuv420p frames on its stdin.
class FfmpegTarget : public YuvTarget {
public:
    explicit FfmpegTarget(const VideoOutput& output)
        : temp_(output.path),
          process_(ffmpegCommand(output, temp_.temp()), "ffmpeg (encoding " + output.path + ")") {}
    void write(const std::uint8_t* frame, std::size_t bytes) override { process_.write(frame, bytes); }
    void finish() override {
        process_.finish();
        temp_.commit();
    }

private:
    TempPath temp_;
    PipedProcess process_;
};

// YUV4MPEG2: a header line, then each frame after a "FRAME" line. It holds
// no sound.
class Y4mTarget : public YuvTarget {
public:
    explicit Y4mTarget(const VideoOutput& output) : file_(output.path) {
        const std::string header = y4mHeader(output.width, output.height, output.fps);
        file_.write(header.data(), header.size());
    }
    void write(const std::uint8_t* frame, std::size_t bytes) override {
        static const char kFrame[] = "FRAME\n";
        file_.write(kFrame, sizeof kFrame - 1);
        file_.write(frame, bytes);
    }
    void finish() override { file_.commit(); }

private:
    OutputFile file_;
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
    if (endsWith(path, ".y4m")) return OutputKind::Y4m;
    if (endsWith(path, ".png")) return OutputKind::Png;
    throw usageError("cannot tell what to write for " + path +
                     ": name a .mp4, .webm, .y4m or .png file, or a folder (ending in /) for PNG frames");
}

std::string y4mHeader(int width, int height, int fps) {
    // C420jpeg: chroma centred in each 2x2 block, as convertToYuv420 makes it.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(fps) +
           ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
}

std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target) {
    // What convertToYuv420 makes, said to the reader of the pipe and to the
    // encoder, so that nothing converts it again and players show it right.
    const std::vector<std::string> colour = {"-color_range", "tv", "-colorspace", "bt709",
                                             "-color_primaries", "bt709", "-color_trc", "bt709",
                                             "-chroma_sample_location", "center"};
    std::vector<std::string> cmd = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "yuv420p",
        "-s", std::to_string(output.width) + "x" + std::to_string(output.height),
        "-r", std::to_string(output.fps)};
    cmd.insert(cmd.end(), colour.begin(), colour.end());
    cmd.insert(cmd.end(), {"-i", "pipe:0",
        "-ss", seconds(output.startSeconds), "-t", seconds(output.durationSeconds),
        "-i", output.audioPath,
        "-map", "0:v:0", "-map", "1:a:0", "-ac", "2"});
    if (output.kind == OutputKind::Webm) {
        cmd.insert(cmd.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0", "-crf", "32",
                               "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
                               "-c:a", "libopus", "-b:a", "160k"});
    } else {
        cmd.insert(cmd.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast",
                               "-crf", "23", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
    }
    cmd.insert(cmd.end(), colour.begin(), colour.end());
    cmd.insert(cmd.end(), {"-f", output.kind == OutputKind::Webm ? "webm" : "mp4",
                           "-t", seconds(output.durationSeconds), target});
    return cmd;
}

std::unique_ptr<FrameSink> openSink(const VideoOutput& output) {
    std::unique_ptr<FrameSink> sink;
    switch (output.kind) {
        case OutputKind::Mp4:
        case OutputKind::Webm:
            return std::make_unique<ConvertingSink>(std::make_unique<FfmpegTarget>(output), output.width,
                                                    output.height, conversionThreads());
        case OutputKind::Y4m:
            return std::make_unique<ConvertingSink>(std::make_unique<Y4mTarget>(output), output.width,
                                                    output.height, conversionThreads());
        case OutputKind::Png: sink = std::make_unique<PngSink>(output); break;
        case OutputKind::PngSequence: sink = std::make_unique<PngSequenceSink>(output); break;
    }
    return std::make_unique<PipelinedSink>(std::move(sink),
                                           static_cast<std::size_t>(output.width) * output.height);
}

int conversionThreads() {
    // One thread converts a 1080p frame in about a millisecond, several
    // times faster than the encoder takes it; more threads are for 4K and
    // for a busy machine, at most four so the encoder keeps its cores.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores / 4, 2u, 4u));
}

ConvertingSink::ConvertingSink(std::unique_ptr<YuvTarget> target, int width, int height, int threads)
    : target_(std::move(target)), width_(width), height_(height) {
    // A frame for each converter, one being written and one being handed in.
    slots_.resize(static_cast<std::size_t>(threads) + 2);
    for (Slot& slot : slots_) {
        slot.pixels.resize(static_cast<std::size_t>(width) * height);
        slot.yuv.resize(yuv420FrameBytes(width, height));
    }
    try {
        for (int i = 0; i < threads; ++i) converters_.emplace_back([this] { convertLoop(); });
        writer_ = std::thread([this] { writeLoop(); });
    } catch (...) {
        stopAll();
        throw;
    }
}

ConvertingSink::~ConvertingSink() { stopAll(); }

void ConvertingSink::stopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : converters_) {
        if (t.joinable()) t.join();
    }
    if (writer_.joinable()) writer_.join();
}

void ConvertingSink::fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::current_exception();
    failed_ = true;
    changed_.notify_all();
}

void ConvertingSink::convertLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return failed_ || converting_ < filled_ || closing_; });
        if (failed_ || converting_ == filled_) return;
        Slot& slot = slots_[static_cast<std::size_t>(converting_++ % static_cast<std::int64_t>(slots_.size()))];
        slot.state = SlotState::Converting;
        lock.unlock();
        convertToYuv420(slot.pixels.data(), width_, height_, 0, height_, slot.yuv.data());
        lock.lock();
        slot.state = SlotState::Converted;
        changed_.notify_all();
    }
}

void ConvertingSink::writeLoop() {
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot& slot = slots_[static_cast<std::size_t>(written_ % static_cast<std::int64_t>(slots_.size()))];
            changed_.wait(lock, [&] {
                return failed_ || slot.state == SlotState::Converted || (closing_ && written_ == filled_);
            });
            if (failed_ || slot.state != SlotState::Converted) return;
            lock.unlock();
            target_->write(slot.yuv.data(), slot.yuv.size());
            lock.lock();
            slot.state = SlotState::Free;
            ++written_;
            changed_.notify_all();
        }
    } catch (...) {
        fail();
    }
}

void ConvertingSink::write(const std::uint32_t* pixels) {
    Slot* slot = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        slot = &slots_[static_cast<std::size_t>(filled_ % static_cast<std::int64_t>(slots_.size()))];
        changed_.wait(lock, [&] { return failed_ || slot->state == SlotState::Free; });
        if (error_) std::rethrow_exception(error_);
        if (failed_) throw HostError("the video pipeline has stopped");
    }
    // Only this thread hands frames in, and the slot is free: no lock needed.
    std::memcpy(slot->pixels.data(), pixels, slot->pixels.size() * sizeof *pixels);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->state = SlotState::Filled;
        ++filled_;
    }
    changed_.notify_all();
}

void ConvertingSink::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    for (std::thread& t : converters_) {
        if (t.joinable()) t.join();
    }
    if (error_) std::rethrow_exception(error_);
    target_->finish();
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
