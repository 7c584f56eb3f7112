/*
 * Picks an output format from a path and sends rendered frames to it through a ring of reused
 * slots. The drawing thread fills a slot between nextFrame() and submit(), converter threads turn
 * it into yuv420p where the format needs that, and one writer thread passes the slots on in frame
 * order. The threads share mutex_, changed_ and the counters filled_, converting_ and written_,
 * which only grow. finish() must follow the last submit(): it drains the ring, joins the threads
 * and then lets the writer complete its output.
 */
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

// Only text is lower-cased, so tail must be given in lower case: "CLIP.MP4" ends with ".mp4", but
// nothing ends with ".MP4".
bool endsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char a = text[text.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

// Fixed notation with six decimals, so 0.00001 becomes "0.000010" and not "1e-05".
std::string seconds(double s) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// Video through the ffmpeg program: yuv420p frames on its stdin.
class FfmpegWriter : public FrameWriter {
public:
    explicit FfmpegWriter(const VideoOutput& output)
        : temp_(output.path),
          process_(ffmpegCommand(output, temp_.temp()), "ffmpeg (encoding " + output.path + ")") {}
    void write(const PipelineFrame& frame) override { process_.write(frame.yuv, frame.yuvBytes); }
    void finish() override {
        // The encoder has to end before its file gets the final name; an exception here skips the
        // commit.
        process_.finish();
        temp_.commit();
    }

private:
    // Must stay declared before process_: members are built in this order, and the command line
    // needs temp_.temp().
    TempPath temp_;
    PipedProcess process_;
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
        // Leaves out the terminating NUL, so six bytes go out.
        file_.write(kFrame, sizeof kFrame - 1);
        file_.write(frame.yuv, frame.yuvBytes);
    }
    void finish() override { file_.commit(); }

private:
    OutputFile file_;
};

// Each write replaces the kept pixels, so of several frames the last one becomes the picture,
// which is written only in finish().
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
        // "out//" becomes "out", while "/" alone stays, as the loop stops at one character.
        std::string folder = output.path;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        folder_ = folder;
        // An existing folder is used as it is. mkdir makes one level only, so for "a/b" the folder
        // "a" must exist.
        if (mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) {
            throw HostError("cannot create folder " + folder_ + ": " + std::strerror(errno));
        }
        checkWritableFolder(folder_ + "/frame-000001.png");
    }
    void write(const PipelineFrame& frame) override {
        char name[32];
        // Numbers start at 1 and grow past six digits when needed. The longest name takes 7 + 19 +
        // 4 characters and a NUL, 31 of the 32 bytes.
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

OutputKind outputKindOf(const std::string& path) {
    struct stat st {};
    // The empty test protects back(). The folder test comes before the extensions, so an existing
    // folder called "a.png" gets a sequence.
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

// The rate is a fraction, hence the ":1": 1280x720 at 60 gives "W1280 H720 F60:1". Ip means
// progressive and A1:1 square pixels.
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
    // ffmpeg applies options to the next file named, so the order matters: everything up to "-i
    // pipe:0" describes the raw frames, which carry no size, rate or format of their own.
    std::vector<std::string> cmd = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "yuv420p",
        "-s", std::to_string(output.width) + "x" + std::to_string(output.height),
        "-r", std::to_string(output.fps)};
    cmd.insert(cmd.end(), colour.begin(), colour.end());
    // This -ss and -t stand before the second -i and so cut only the audio; the frames on the pipe
    // already start at the stretch. The maps take the picture from input 0 and the sound from
    // input 1.
    cmd.insert(cmd.end(), {"-i", "pipe:0",
        "-ss", seconds(output.startSeconds), "-t", seconds(output.durationSeconds),
        "-i", output.audioPath,
        "-map", "0:v:0", "-map", "1:a:0", "-ac", "2"});
    if (output.kind == OutputKind::Webm) {
        // With libvpx-vp9, a bit rate of 0 makes -crf a constant quality setting instead of a cap.
        cmd.insert(cmd.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0", "-crf", "32",
                               "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
                               "-c:a", "libopus", "-b:a", "160k"});
    } else {
        cmd.insert(cmd.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast",
                               "-crf", "23", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
    }
    cmd.insert(cmd.end(), colour.begin(), colour.end());
    // The container is named outright, so it does not hang on the extension of target. The last -t
    // limits the whole output.
    cmd.insert(cmd.end(), {"-f", output.kind == OutputKind::Webm ? "webm" : "mp4",
                           "-t", seconds(output.durationSeconds), target});
    return cmd;
}

// The writer is built first, on the calling thread, so a failure to open the output is thrown from
// here before any thread starts. Zero converters make the pipeline hand over the pixels
// unconverted.
std::unique_ptr<FrameSink> openSink(const VideoOutput& output) {
    std::unique_ptr<FrameWriter> writer;
    int converters = conversionThreads();
    switch (output.kind) {
        case OutputKind::Mp4:
        case OutputKind::Webm: writer = std::make_unique<FfmpegWriter>(output); break;
        case OutputKind::Y4m: writer = std::make_unique<Y4mWriter>(output); break;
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

int conversionThreads() {
    // One thread converts a 1080p frame in about a millisecond, several
    // times faster than the encoder takes it; more threads are for 4K and
    // for a busy machine, at most four so the encoder keeps its cores.
    const unsigned cores = std::thread::hardware_concurrency();
    // 8 cores give 2, 12 give 3 and 16 or more give 4; a count of 0, meaning unknown, gives 2.
    return static_cast<int>(std::clamp(cores / 4, 2u, 4u));
}

// For callers with a buffer of their own, which must hold framePixels() values; drawing straight
// into nextFrame() saves this copy.
void FrameSink::write(const std::uint32_t* pixels) {
    std::memcpy(nextFrame(), pixels, framePixels() * sizeof *pixels);
    submit();
}

// Four converters make 7 slots and none make 4. The slots are sized before the threads start and
// never resized, so references to them stay good without the lock.
FramePipeline::FramePipeline(std::unique_ptr<FrameWriter> writer, int width, int height, int converters)
    : writer_(std::move(writer)), width_(width), height_(height), convert_(converters > 0) {
    // A frame for each converter, one being written, the one being drawn
    // and the one before it, which the drawing fades from.
    slots_.resize(static_cast<std::size_t>(std::max(converters, 1)) + 3);
    for (Slot& s : slots_) {
        s.pixels.resize(static_cast<std::size_t>(width) * height);
        if (convert_) s.yuv.resize(yuv420FrameBytes(width, height));
    }
    try {
        for (int i = 0; i < converters; ++i) converters_.emplace_back([this] { convertLoop(); });
        writerThread_ = std::thread([this] { writeLoop(); });
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a joinable
        // thread ends the program, so the threads already started are joined here.
        stopAll();
        throw;
    }
}

FramePipeline::~FramePipeline() { stopAll(); }

// Gives up frames still in flight and never calls the writer's finish(). After finish() the
// threads are no longer joinable, so the destructor's call finds nothing left to join.
void FramePipeline::stopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : converters_) {
        if (t.joinable()) t.join();
    }
    if (writerThread_.joinable()) writerThread_.join();
}

// Call it from a catch block only, where current_exception() has something to hold. The first
// error is kept.
void FramePipeline::fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::current_exception();
    failed_ = true;
    changed_.notify_all();
}

void FramePipeline::convertLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return failed_ || converting_ < filled_ || closing_; });
        // Closing alone does not end the loop: frames handed in but not yet taken are still
        // converted.
        if (failed_ || converting_ == filled_) return;
        // Taking the number under the lock gives each frame to one converter. With converting_ 3
        // and filled_ 5, two threads take frames 3 and 4 and a third waits.
        Slot& s = slot(converting_++);
        s.state = SlotState::Converting;
        lock.unlock();
        convertToYuv420(s.pixels.data(), width_, height_, 0, height_, s.yuv.data());
        lock.lock();
        s.state = SlotState::Ready;
        changed_.notify_all();
    }
}

void FramePipeline::writeLoop() {
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        const SlotState ready = convert_ ? SlotState::Ready : SlotState::Filled;
        for (;;) {
            // Only this thread changes written_, so s stays the right slot during the wait. A
            // later frame that is ready sooner has to wait its turn, which keeps the output in
            // order.
            Slot& s = slot(written_);
            changed_.wait(lock, [&] { return failed_ || (written_ < filled_ && s.state == ready) ||
                                             (closing_ && written_ == filled_); });
            if (failed_ || written_ == filled_) return;
            lock.unlock();
            // Runs without the lock, so drawing and converting go on while the output is slow.
            // Without conversion the yuv size is 0.
            writer_->write(PipelineFrame{s.pixels.data(), s.yuv.data(), s.yuv.size()});
            lock.lock();
            s.state = SlotState::Free;
            ++written_;
            changed_.notify_all();
        }
    } catch (...) {
        fail();
    }
}

// Blocks while the next slot is still in use, which holds the drawing to the pace of the output.
// Calling it again before submit() returns the same buffer. The pixels are not cleared and may
// still show an older frame.
std::uint32_t* FramePipeline::nextFrame() {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& s = slot(filled_);
    if (s.state == SlotState::Drawing) return s.pixels.data();
    // Only this thread draws, so the frame handed in before this one stays
    // as it is (to fade from) until its slot comes round again.
    changed_.wait(lock, [&] { return failed_ || s.state == SlotState::Free; });
    // Comes before the failed_ test so that the caller gets the writer's own exception, not the
    // general one.
    if (error_) std::rethrow_exception(error_);
    if (failed_) throw HostError("the video pipeline has stopped");
    s.state = SlotState::Drawing;
    return s.pixels.data();
}

// Needs a nextFrame() before it. Afterwards the buffer belongs to the other threads and must not
// be drawn into.
void FramePipeline::submit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& s = slot(filled_);
        if (error_) std::rethrow_exception(error_);
        if (s.state != SlotState::Drawing) throw HostError("a frame was handed in without being drawn");
        s.state = SlotState::Filled;
        ++filled_;
    }
    // Converters, writer and drawing thread wait on the same condition, so waking just one could
    // wake the wrong one.
    changed_.notify_all();
}

void FramePipeline::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    for (std::thread& t : converters_) {
        if (t.joinable()) t.join();
    }
    // All threads have been joined, so error_ is read without the lock. After an error the
    // writer's finish() is not reached.
    if (error_) std::rethrow_exception(error_);
    writer_->finish();
}

}  // namespace skelmir::host
