/*
 * Turns a description of the output into a sink that takes frames and leaves a video, a single
 * picture or a folder of pictures. openSink fills in what the caller left open, picks the
 * FrameWriter for the kind and hands it to a FramePipeline, which owns it from then on. Each
 * writer checks or opens its target in its constructor, takes frames through write and completes
 * the output in finish. Frames have to arrive in order, since the writers here keep no frame
 * number but their own count.
 */
#include "host/outputs/video_sink.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/outputs/av_encoder.h"
#include "host/outputs/frame_conversion.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/y4m_header.h"

namespace skelmir::host {

namespace {

// YUV4MPEG2: a header line, then each frame after a "FRAME" line. It holds
// no sound.
class Y4mWriter : public FrameWriter {
public:
    explicit Y4mWriter(const VideoOutput& output) : file_(output.path) {
        const std::string header = y4mHeader(output.width, output.height, output.fps);
        file_.write(header.data(), header.size());
    }
    // Uses the converted bytes alone, never frame.pixels, so the pipeline has to convert for this
    // kind.
    void write(const PipelineFrame& frame) override {
        static const char kFrame[] = "FRAME\n";
        // One less than the array's size leaves out the terminating zero, which would shift the
        // frame data by a byte.
        file_.write(kFrame, sizeof kFrame - 1);
        file_.write(frame.converted, frame.convertedBytes);
    }
    void finish() override { file_.commit(); }

private:
    OutputFile file_;
};

// A PNG writer's pixels: converted (scaled) when the pipeline converts.
const std::uint32_t* pixelsOf(const PipelineFrame& frame) {
    // Either way the result is read as 32-bit pixels at the output's width and height, so
    // unconverted frames must already be drawn at that size.
    return frame.convertedBytes > 0 ? reinterpret_cast<const std::uint32_t*>(frame.converted) : frame.pixels;
}

class PngWriter : public FrameWriter {
public:
    explicit PngWriter(const VideoOutput& output) : output_(output) { checkWritableFolder(output.path); }
    void write(const PipelineFrame& frame) override {
        const std::uint32_t* p = pixelsOf(frame);
        // Each frame overwrites the one before, so finish writes the last one given. The copy
        // keeps the pixels usable after this call returns.
        pixels_.assign(p, p + static_cast<std::size_t>(output_.width) * output_.height);
    }
    void finish() override {
        if (pixels_.empty()) throw HostError("no frame rendered for " + output_.path);
        writePng(output_.path, pixels_.data(), output_.width, output_.height, output_.width, output_.alpha);
    }

private:
    VideoOutput output_;
    std::vector<std::uint32_t> pixels_;
};

// The number of a frame's file name, "frame-000123.png"; 0 for any other.
long long frameNumber(const std::string& name) {
    // 16 is the shortest name that fits: "frame-" (6), six digits and ".png" (4). Longer numbers
    // pass too, as frames past 999999 get more digits.
    if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0) {
        return 0;
    }
    long long number = 0;
    for (std::size_t i = 6; i < name.size() - 4; ++i) {
        // The limit is tested before the multiplication, so `number` stays near ten million
        // million at most and cannot overflow.
        if (name[i] < '0' || name[i] > '9' || number > 1'000'000'000'000LL) return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Frames replace the frames of the same number; once the last is written,
// the frames of an earlier, longer render past it are removed, so that the
// folder holds this render's frames (and whatever else it held).
class PngSequenceWriter : public FrameWriter {
public:
    explicit PngSequenceWriter(const VideoOutput& output) : output_(output) {
        folder_ = withoutTrailingSlashes(output.path);
        makeFolder(folder_);
        // The first name that write will make stands for the folder in this check, so a folder
        // that cannot be written is refused before rendering starts.
        checkWritableFolder(folder_ + "/frame-000001.png");
        checkFramesThere();
    }
    void write(const PipelineFrame& frame) override {
        char name[32];
        // Counting up first makes the first file 000001; 0 is left to mean "not a frame" in
        // frameNumber. The buffer holds even a 19-digit number: 7 + 19 + 4 characters and the zero
        // make 31.
        std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(++count_));
        writePng(folder_ + name, pixelsOf(frame), output_.width, output_.height, output_.width, output_.alpha);
    }
    void finish() override {
        namespace fs = std::filesystem;
        // Paths are gathered first and removed after the walk, so that the folder does not change
        // under the iterator. With 120 frames written, frame-000121.png is gathered and
        // frame-000120.png stays.
        std::vector<fs::path> stale;
        std::error_code error;
        for (fs::directory_iterator at(folder_, error), end; !error && at != end; at.increment(error)) {
            // A separate error code: one entry whose type cannot be read is passed over, without
            // ending the walk as `error` would.
            std::error_code kind;
            if (frameNumber(at->path().filename().string()) > count_ && at->is_regular_file(kind)) {
                stale.push_back(at->path());
            }
        }
        if (error) throw HostError("cannot read folder " + folder_ + ": " + error.message());
        for (const fs::path& frame : stale) {
            // remove also returns false when the file is already gone, without setting `error`;
            // only a real failure throws.
            if (!fs::remove(frame, error) && error) {
                throw HostError("cannot remove " + frame.string() +
                                ", a frame of an earlier render: " + error.message());
            }
        }
        const std::size_t removed = stale.size();
        if (removed > 0) {
            note("removed " + std::to_string(removed) + " frame" + (removed == 1 ? "" : "s") +
                 " of an earlier, longer render from " + folder_);
        }
    }

private:
    // The frames of an earlier render are replaced one by one: any that is
    // an input of this run (a link to the background, say) or no file is
    // refused before the first is written.
    void checkFramesThere() const {
        // The pointer closes the folder on every way out, also when checkOutputPath throws.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder_.c_str()), &closedir);
        if (!dir) return;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (frameNumber(name) > 0) checkOutputPath(folder_ + "/" + name);
        }
    }

    VideoOutput output_;
    std::string folder_;
    long long count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> openSink(const VideoOutput& given) {
    VideoOutput output = given;
    // These defaults are set before the conversion is decided and the writer made, as both take
    // `output`. One missing dimension resets both.
    if (output.drawWidth <= 0 || output.drawHeight <= 0)
        output.drawWidth = output.width, output.drawHeight = output.height;
    // An encoder already named by the caller is kept.
    if (isEncodedVideo(output.kind) && output.encoding.video.encoder.empty()) {
        output.encoding = chooseEncoding({}, output.kind, output.width, output.height, output.fps);
    }
    std::unique_ptr<FrameWriter> writer;
    int converters = needsConversion(output) ? conversionThreads() : 0;
    switch (output.kind) {
        case OutputKind::Mp4:
        case OutputKind::Webm:
        case OutputKind::Mov:
            writer = openAvEncoder(output);
            break;
        case OutputKind::Y4m:
            writer = std::make_unique<Y4mWriter>(output);
            break;
        case OutputKind::Png:
            writer = std::make_unique<PngWriter>(output);
            // Only one picture is kept in the end, so one converter is the most used; 0 stays 0
            // when nothing is converted.
            converters = std::min(converters, 1);
            break;
        case OutputKind::PngSequence:
            writer = std::make_unique<PngSequenceWriter>(output);
            break;
    }
    return std::make_unique<FramePipeline>(std::move(writer), output.drawWidth, output.drawHeight, converters,
                                           frameConversion(output));
}

}  // namespace skelmir::host
