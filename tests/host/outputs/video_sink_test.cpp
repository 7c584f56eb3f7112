// The video pipeline: frames converted on several threads still arrive in
// order and whole; an encoder's failure reaches the renderer; .y4m files are
// what other programs read; colours survive the trip through the encoder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/base/host_error.h"
#include "host/outputs/video_sink.h"
#include "host/outputs/y4m_header.h"
#include "host/picture/yuv_convert.h"
#include "host_test_support.h"

using namespace hosttest;
using namespace skelmir::host;

namespace {

// Keeps what it is given; can be told to fail at a frame, and to be slow
// so that frames pile up behind it.
class RecordingTarget : public FrameWriter {
public:
    // Kept apart from the target because the pipeline owns the target through a unique_ptr. The
    // test declares the log before the pipeline, so it can still read the results once the target
    // is gone.
    struct Log {
        std::mutex mutex;
        std::vector<std::vector<std::uint8_t>> frames;
        std::vector<std::uint32_t> firstPixels;
        bool finished = false;
    };
    // A failAt of -1 never matches, since the count of frames it is compared with starts at 0 and
    // only grows.
    RecordingTarget(Log& log, int failAt, bool slow) : log_(log), failAt_(failAt), slow_(slow) {}
    void write(const PipelineFrame& frame) override {
        std::lock_guard<std::mutex> lock(log_.mutex);
        // Thrown before anything is recorded, so the log ends with exactly failAt_ frames: with 5,
        // frames 0 to 4 are kept and the sixth write fails.
        if (static_cast<int>(log_.frames.size()) == failAt_) throw HostError("encoder fell over");
        if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A deep copy, because the pipeline hands its buffers out again for later frames. With no
        // converters convertedBytes is 0 and an empty vector is recorded.
        log_.frames.emplace_back(frame.converted, frame.converted + frame.convertedBytes);
        log_.firstPixels.push_back(frame.pixels[0]);
    }
    // Nothing else sets this flag, so it tells a stream that was completed from one that failed or
    // was dropped.
    void finish() override { log_.finished = true; }

private:
    Log& log_;
    int failAt_;
    bool slow_;
};

// The pixels depend only on n and the position, so a test can rebuild frame n later instead of
// storing it. The multiplier is odd, so the first pixel differs between any two frames a test
// draws, and a swapped or repeated frame shows up. The unsigned products wrap, and the mask keeps
// the top byte zero.
std::vector<std::uint32_t> numberedFrame(int width, int height, int n) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(n * 2654435761u + i * 40503u) & 0x00FFFFFFu;
    }
    return pixels;
}

// The expected bytes: all rows converted in a single call on the calling thread, to compare with
// whatever the pipeline's threads produced.
std::vector<std::uint8_t> yuvOf(const std::vector<std::uint32_t>& pixels, int width, int height) {
    std::vector<std::uint8_t> yuv(yuv420FrameBytes(width, height));
    convertToYuv420(pixels.data(), width, height, 0, height, yuv.data());
    return yuv;
}

// A frame copied into the sink's buffer and handed in.
void writeFrame(FrameSink& sink, const std::vector<std::uint32_t>& pixels) {
    // No size is checked here: pixels must hold no more than the sink's width times height. The
    // copy has to be complete before submit(), which hands the buffer over.
    std::copy(pixels.begin(), pixels.end(), sink.nextFrame());
    sink.submit();
}

TEST(FramePipeline, EveryFrameArrivesConvertedAndInOrder) {
    const int width = 64, height = 36, frames = 200;
    for (int threads : {1, 3, 8}) {
        for (bool slow : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, slow " << slow);
            RecordingTarget::Log log;
            FramePipeline sink(std::make_unique<RecordingTarget>(log, -1, slow), width, height, threads);
            std::vector<std::uint32_t> pixels;
            // The slow target sleeps 2 ms a frame, so 40 frames cost at least 80 ms for each
            // thread count where 200 would cost 400.
            for (int n = 0; n < (slow ? 40 : frames); ++n) {
                pixels = numberedFrame(width, height, n);
                writeFrame(sink, pixels);
                // The caller may draw the next frame at once: the sink copied.
                std::fill(pixels.begin(), pixels.end(), 0xFFFFFFu);
            }
            // The log is read below without its mutex, which relies on finish() returning only
            // after the last write.
            sink.finish();
            ASSERT_TRUE(log.finished);
            ASSERT_EQ(log.frames.size(), static_cast<std::size_t>(slow ? 40 : frames));
            for (std::size_t n = 0; n < log.frames.size(); ++n) {
                ASSERT_EQ(log.frames[n], yuvOf(numberedFrame(width, height, static_cast<int>(n)), width, height))
                    << "frame " << n;
            }
        }
    }
}

TEST(FramePipeline, TheFrameBeforeStaysAsDrawnWhileTheNextIsDrawn) {
    // As the renderer uses it: each frame drawn from the one before, into
    // the pipeline's own buffers, with the writer slow so every slot fills.
    const int width = 40, height = 20, frames = 60;
    // With 0 converters the target gets the drawn pixels and no converted bytes; with 2 it gets
    // both.
    for (int converters : {0, 2}) {
        SCOPED_TRACE(testing::Message() << converters << " converters");
        RecordingTarget::Log log;
        FramePipeline sink(std::make_unique<RecordingTarget>(log, -1, true), width, height, converters);
        const std::uint32_t* previous = nullptr;
        for (int n = 0; n < frames; ++n) {
            std::uint32_t* pixels = sink.nextFrame();
            // The buffer just submitted must not come back yet, or drawing this frame would
            // overwrite the one it is drawn from.
            ASSERT_NE(pixels, previous);
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
                if (previous != nullptr) {
                    // Checked between the writes to the new frame, so an overlap of the two
                    // buffers is caught at the pixel where it happens. While frame 3 is drawn,
                    // each pixel of the one before must still read 2.
                    ASSERT_EQ(previous[i], static_cast<std::uint32_t>(n - 1)) << n;
                }
                pixels[i] = static_cast<std::uint32_t>(n);
            }
            sink.submit();
            // Still read after submit(): the pointer has to stay valid and unchanged until the
            // next frame has been drawn.
            previous = pixels;
        }
        sink.finish();
        ASSERT_EQ(log.firstPixels.size(), static_cast<std::size_t>(frames));
        for (int n = 0; n < frames; ++n) EXPECT_EQ(log.firstPixels[n], static_cast<std::uint32_t>(n));
        // 40x20 pixels at one and a half bytes each make 1200 bytes when converted, and none
        // without converters.
        EXPECT_EQ(log.frames.front().size(), converters > 0 ? yuv420FrameBytes(width, height) : 0u);
    }
}

TEST(FramePipeline, TheTargetsFailureStopsTheRender) {
    const int width = 32, height = 32;
    RecordingTarget::Log log;
    FramePipeline sink(std::make_unique<RecordingTarget>(log, 5, false), width, height, 2);
    const auto pixels = numberedFrame(width, height, 0);
    std::string error;
    // The target fails while later frames are still being handed in, so the error may surface from
    // nextFrame(), submit() or finish(); all three are inside the try.
    try {
        for (int n = 0; n < 1000; ++n) writeFrame(sink, pixels);
        sink.finish();
    } catch (const HostError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "encoder fell over");
    EXPECT_FALSE(log.finished);
    EXPECT_EQ(log.frames.size(), 5u);
}

TEST(FramePipeline, DroppedUnfinishedItStopsItsThreads) {
    // A render that ends in an error elsewhere drops the sink mid-stream.
    RecordingTarget::Log log;
    {
        // The inner scope destroys the pipeline without finish(). Its destructor must stop the
        // threads before the log is read below, and the log is declared outside so that it
        // outlives them.
        FramePipeline sink(std::make_unique<RecordingTarget>(log, -1, true), 16, 16, 3);
        const auto pixels = numberedFrame(16, 16, 1);
        for (int n = 0; n < 10; ++n) writeFrame(sink, pixels);
    }
    EXPECT_FALSE(log.finished);
    // How many frames got through before the drop depends on timing, so only the upper bound is
    // checked.
    EXPECT_LE(log.frames.size(), 10u);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the callers' size or content checks then reject.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Frames of solid colours, decoded back to RGB by ffmpeg.
class ColourTrip : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 48;
    // One frame per colour, in this order: frame n of a decoded video is compared with colours[n],
    // and the eight entries are the eight frames ffprobe must count.
    const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                                0x808080, 0xFFC000, 0x20A0E0, 0x000000};

    std::string write(const std::string& name, OutputKind kind) {
        const std::string wav = folder.file("quiet.wav");
        writeWav(wav, 44100, 2, stereoSines(44100, 1.0, 440.0, 0.0, 0.1));
        VideoOutput out;
        out.kind = kind;
        out.path = folder.file(name);
        out.width = kWidth;
        out.height = kHeight;
        out.fps = 10;
        out.audioPath = wav;
        // Eight frames at 10 a second make 0.8 s, so the stated length agrees with the number of
        // frames written below.
        out.durationSeconds = static_cast<double>(colours.size()) / out.fps;
        auto sink = openSink(out);
        for (std::uint32_t c : colours) {
            std::vector<std::uint32_t> pixels(kWidth * kHeight, c);
            writeFrame(*sink, pixels);
        }
        // The path is returned only after finish(), as the callers read the file at once.
        sink->finish();
        return out.path;
    }

    // The middle pixel of every frame of `video`, as ffmpeg decodes it.
    std::vector<std::uint32_t> middles(const std::string& video, const std::string& filter = "") {
        const std::string raw = folder.file("decoded.rgb");
        RunResult r =
            runShell("ffmpeg -v error -y -i " + quote(video) + (filter.empty() ? "" : " -vf " + quote(filter)) +
                     " -f rawvideo -pix_fmt rgb24 " + quote(raw));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string bytes = readAll(raw);
        const std::size_t frame = static_cast<std::size_t>(kWidth) * kHeight * 3;
        std::vector<std::uint32_t> out;
        // A frame is 64 * 48 * 3 = 9216 bytes. A partial frame at the end is skipped, so a
        // truncated decode gives too few colours and fails the count in expectNear.
        for (std::size_t at = 0; at + frame <= bytes.size(); at += frame) {
            // Row 24, column 32: (24 * 64 + 32) * 3 = 4704 bytes into the frame, well away from
            // its edges.
            const std::size_t i = at + (static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3;
            // Through unsigned char first: where char is signed, 0xFF would otherwise widen to
            // 0xFFFFFFFF and spoil the other channels when they are combined.
            auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
            out.push_back(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
        }
        return out;
    }

    // The tolerance holds for each channel alone: with 3, a green of 0xC0 (192) may come back as
    // 189 to 195. The count is asserted first so that colours[n] stays in range.
    void expectNear(const std::vector<std::uint32_t>& got, int tolerance) {
        ASSERT_EQ(got.size(), colours.size());
        for (std::size_t n = 0; n < got.size(); ++n) {
            for (int shift : {16, 8, 0}) {
                const int want = static_cast<int>((colours[n] >> shift) & 0xFF);
                const int have = static_cast<int>((got[n] >> shift) & 0xFF);
                EXPECT_NEAR(have, want, tolerance) << "frame " << n << " channel at bit " << shift << ": got "
                                                   << std::hex << got[n] << " for " << colours[n];
            }
        }
    }

    TempDir folder;
};

TEST_F(ColourTrip, Y4mHoldsTheFramesAsOtherProgramsReadThem) {
    const std::string y4m = write("out.y4m", OutputKind::Y4m);
    const std::string bytes = readAll(y4m);
    // Spelled out instead of taken from y4mHeader(), so a change to that function cannot change
    // the expected text with it.
    const std::string header = "YUV4MPEG2 W64 H48 F10:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // Six bytes for the "FRAME\n" marker and 4608 of picture make 4614 a frame. The exact file
    // size then rules out missing frames and stray bytes alike.
    const std::size_t frame = 6 + yuv420FrameBytes(kWidth, kHeight);
    ASSERT_EQ(bytes.size(), header.size() + colours.size() * frame);
    for (std::size_t n = 0; n < colours.size(); ++n) {
        ASSERT_EQ(bytes.substr(header.size() + n * frame, 6), "FRAME\n") << n;
        std::vector<std::uint32_t> pixels(kWidth * kHeight, colours[n]);
        const auto yuv = yuvOf(pixels, kWidth, kHeight);
        ASSERT_EQ(bytes.substr(header.size() + n * frame + 6, yuv.size()), std::string(yuv.begin(), yuv.end())) << n;
    }
    RunResult r = runShell(
        "ffprobe -v error -count_frames -show_entries "
        "stream=width,height,pix_fmt,color_range,chroma_location,r_frame_rate,nb_read_frames "
        "-of default=nw=1 " +
        quote(y4m));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {"width=64", "height=48", "pix_fmt=yuv420p", "color_range=tv", "chroma_location=center",
                             "r_frame_rate=10/1", "nb_read_frames=8"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " not in\n" << r.output;
    }
    // Limited-range BT.709 decodes back to the colours we drew (ffmpeg
    // takes an unmarked matrix as BT.601 at this size, so say it).
    expectNear(middles(y4m, "scale=in_color_matrix=bt709:in_range=tv"), 3);
}

TEST_F(ColourTrip, Mp4ShowsTheColoursWeDrew) {
    const std::string mp4 = write("out.mp4", OutputKind::Mp4);
    // No colour matrix is given when this file is decoded below, so the tags checked here are what
    // tell a player how to read it.
    RunResult r = runShell(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=pix_fmt,color_range,color_space,color_primaries,color_transfer "
        "-of default=nw=1 " +
        quote(mp4));
    for (const char* line :
         {"pix_fmt=yuv420p", "color_range=tv", "color_space=bt709", "color_primaries=bt709", "color_transfer=bt709"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " not in\n" << r.output;
    }
    // x264 at its default quality is not lossless: a few steps either way.
    expectNear(middles(mp4), 8);
}

TEST(RenderY4m, WritesEveryFrameAtAnEvenSize) {
    TempDir folder;
    const std::string wav = folder.file("beat.wav");
    writeWav(wav, 44100, 2, beatLoop(44100, 2.0));
    const std::string y4m = folder.file("out.y4m");
    // Both sides are odd on purpose: yuv420p halves them for chroma, so the render has to round up
    // to an even size and say so.
    RunResult r = runSkelmir(
        {"render", wav, "-o", y4m, "--size", "161x99", "--fps", "24", "--duration", "1.5", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("161x99 rounded up to 162x100"), std::string::npos) << r.output;
    const std::string bytes = readAll(y4m);
    const std::string header = y4mHeader(162, 100, 24);
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // 24 frames a second for 1.5 s make 36 frames, each with its six-byte marker and 162 * 100 * 3
    // / 2 = 24300 bytes of picture.
    EXPECT_EQ(bytes.size(), header.size() + 36 * (6 + yuv420FrameBytes(162, 100)));
    RunResult probe = runShell(
        "ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames "
        "-of default=nw=1 " +
        quote(y4m));
    // Compared whole, so an error message or an extra line from ffprobe fails the test as well as
    // a wrong number.
    EXPECT_EQ(probe.output, "width=162\nheight=100\nnb_read_frames=36\n");
}

}  // namespace
