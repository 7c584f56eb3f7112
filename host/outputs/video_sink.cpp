#include "host/outputs/video_sink.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/base/host_error.h"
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
    void write(const PipelineFrame& frame) override {
        static const char kFrame[] = "FRAME\n";
        file_.write(kFrame, sizeof kFrame - 1);
        file_.write(frame.converted, frame.convertedBytes);
    }
    void finish() override { file_.commit(); }

private:
    OutputFile file_;
};

// A PNG writer's pixels: converted (scaled) when the pipeline converts.
const std::uint32_t* pixelsOf(const PipelineFrame& frame) {
    return frame.convertedBytes > 0 ? reinterpret_cast<const std::uint32_t*>(frame.converted) : frame.pixels;
}

class PngWriter : public FrameWriter {
public:
    explicit PngWriter(const VideoOutput& output) : output_(output) { checkWritableFolder(output.path); }
    void write(const PipelineFrame& frame) override {
        const std::uint32_t* p = pixelsOf(frame);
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

class PngSequenceWriter : public FrameWriter {
public:
    explicit PngSequenceWriter(const VideoOutput& output) : output_(output) {
        folder_ = withoutTrailingSlashes(output.path);
        makeFolder(folder_);
        checkWritableFolder(folder_ + "/frame-000001.png");
        checkFramesThere();
    }
    void write(const PipelineFrame& frame) override {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(++count_));
        writePng(folder_ + name, pixelsOf(frame), output_.width, output_.height, output_.width, output_.alpha);
    }
    void finish() override {}

private:
    // The frames of an earlier render are replaced one by one: any that is
    // an input of this run (a link to the background, say) or no file is
    // refused before the first is written.
    void checkFramesThere() const {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder_.c_str()), &closedir);
        if (!dir) return;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            const bool digits = name.size() > 10 && name.find_first_not_of("0123456789", 6) == name.size() - 4;
            if (digits && name.rfind("frame-", 0) == 0 && name.compare(name.size() - 4, 4, ".png") == 0) {
                checkOutputPath(folder_ + "/" + name);
            }
        }
    }

    VideoOutput output_;
    std::string folder_;
    long long count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> openSink(const VideoOutput& given) {
    VideoOutput output = given;
    if (output.drawWidth <= 0 || output.drawHeight <= 0)
        output.drawWidth = output.width, output.drawHeight = output.height;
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
