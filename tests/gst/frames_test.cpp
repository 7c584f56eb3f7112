// The element's frames are render's: the same track, settings, size, frame
// rate and seed give the same pixels from the first frame to the last,
// whatever the sound's format and the pipeline in front. Where they cannot
// be the same, the difference is what the bound says and nothing more.
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gst/frame_output.h"
#include "host/outputs/png_writer.h"
#include "gst_test_support.h"

namespace {

using gsttest::Digests;

std::string caps(int width, int height, const std::string& fps) {
    return "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) + ",framerate=" + fps;
}

// The element after `front`, its frames to the fakesink "out"; with the
// test's settings unless the properties name a design.
std::string pipeline(const std::string& track, const std::string& front, const std::string& properties,
                     const std::string& videoCaps) {
    const std::string settings = properties.find("design=") == std::string::npos
                                     ? " settings=" + gsttest::launchQuoted(gsttest::defaultSettings())
                                     : "";
    return "filesrc location=" + gsttest::launchQuoted(track) + " ! " + front +
           " ! skelmirvis plugin=" + gsttest::launchQuoted(gsttest::pluginPath()) + settings + " " + properties +
           " ! " + videoCaps + " ! fakesink name=out sync=false";
}

// The first frame where two runs part, or -1.
long firstDifference(const Digests& a, const Digests& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

struct Track {
    int rate, channels;
    bool pcm16;
    double seconds;
};

std::string writeTrack(const hosttest::TempDir& folder, const Track& t) {
    std::vector<float> stereo = hosttest::beatLoop(t.rate, t.seconds);
    std::vector<float> samples = stereo;
    if (t.channels == 1) {
        samples.resize(stereo.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = stereo[2 * i];
    }
    const std::string path = folder.file("track" + std::to_string(t.rate) + "x" + std::to_string(t.channels) +
                                         (t.pcm16 ? "s16" : "f32") + ".wav");
    hosttest::writeWav(path, t.rate, t.channels, samples, t.pcm16);
    return path;
}

TEST(ElementFrames, AreRendersFromTheFirstFrameToTheLast) {
    struct Case {
        const char* what;
        Track track;
        const char* front;  // what the pipeline does before the element
        int width, height, fps;
        const char* seed;
        const char* decay;
        bool native = false;  // draw-size native, and render's --draw-size the output's size
    };
    const Case cases[] = {
        {"16-bit stereo, parsed", {44100, 2, true, 2.0}, "wavparse", 320, 180, 30, "7", "0.7"},
        {"the same, another seed", {44100, 2, true, 2.0}, "wavparse", 320, 180, 30, "8", "0.7"},
        {"float stereo", {44100, 2, false, 2.0}, "wavparse", 256, 144, 60, "7", "0.7"},
        {"16-bit made float by audioconvert",
         {44100, 2, true, 2.0},
         "wavparse ! audioconvert ! audio/x-raw,format=F32LE",
         320,
         180,
         30,
         "7",
         "0.7"},
        {"mono at 48 kHz, decoded",
         {48000, 1, true, 2.0},
         "decodebin ! audioconvert ! audioresample",
         320,
         240,
         25,
         "11",
         "0.5"},
        {"1837.5 samples a frame", {44100, 2, true, 2.0}, "wavparse", 320, 180, 24, "3", "0.85"},
        {"the largest size the rule draws unscaled", {44100, 2, true, 0.5}, "wavparse", 1280, 720, 60, "7", "0.7"},
        {"1080 rows drawn at their own size", {44100, 2, true, 0.5}, "wavparse", 1920, 1080, 30, "7", "0.7", true},
    };
    hosttest::TempDir folder;
    std::vector<Digests> elementRuns;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string track = writeTrack(folder, c.track);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        std::vector<std::string> renderArgs = {"--size", size,   "--fps",   std::to_string(c.fps),
                                               "--seed", c.seed, "--decay", c.decay};
        if (c.native) renderArgs.insert(renderArgs.end(), {"--draw-size", size});
        const Digests expected = gsttest::renderFrames(track, renderArgs, c.width, c.height);
        const auto frames =
            static_cast<std::size_t>((c.track.seconds * c.track.rate * c.fps + c.track.rate - 1) / c.track.rate);
        ASSERT_EQ(expected.size(), frames);
        const gsttest::PipelineRun run = gsttest::runPipeline(pipeline(
            track, c.front, std::string("seed=") + c.seed + " decay=" + c.decay + (c.native ? " draw-size=native" : ""),
            caps(c.width, c.height, std::to_string(c.fps) + "/1")));
        ASSERT_TRUE(run.ended) << run.error;
        EXPECT_EQ(run.frames.size(), expected.size());
        EXPECT_EQ(firstDifference(run.frames, expected), -1) << "the first frame that differs from render's";
        EXPECT_GT(run.litFrames, static_cast<int>(frames) / 2) << "the beat hardly drew anything";
        // Frame n is stamped n / fps.
        for (std::size_t i = 0; i < run.times.size(); ++i) {
            ASSERT_EQ(run.times[i], gst_util_uint64_scale(i, GST_SECOND, static_cast<guint64>(c.fps))) << i;
        }
        elementRuns.push_back(run.frames);
    }
    EXPECT_NE(elementRuns[0], elementRuns[1]) << "seeds 7 and 8 drew the same frames";
}

// A design draws what render --design draws, with the design's own decay
// unless the decay property is set: by its file, and by its name among the
// user's designs.
TEST(ElementFrames, ADesignIsRendersDesign) {
    hosttest::TempDir folder;
    const std::string track = writeTrack(folder, {44100, 2, true, 1.0});
    const std::string design = SKELMIR_SOURCE_DIR "/designs/bramble.ini";
    const std::vector<std::string> common = {"--size", "320x180", "--fps", "30", "--seed", "7"};
    auto render = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return gsttest::renderFrames(track, args, 320, 180);
    };
    const Digests own = render({"--design", design}), faster = render({"--design", design, "--decay", "0.3"});
    ASSERT_NE(own, faster) << "the design's own decay made no difference";
    struct Case {
        std::string properties;
        const Digests& expected;
    };
    const std::string users = folder.path() + "/data";
    ASSERT_EQ(hosttest::runShell("mkdir -p " + hosttest::quote(users + "/skelmir/designs") + " && cp " +
                                 hosttest::quote(design) + " " + hosttest::quote(users + "/skelmir/designs/mine.ini"))
                  .exitCode,
              0);
    setenv("XDG_DATA_HOME", users.c_str(), 1);
    const Case cases[] = {
        {"design=" + gsttest::launchQuoted(design), own},
        {"design=" + gsttest::launchQuoted(design) + " decay=0.3", faster},
        {"design=mine", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        const gsttest::PipelineRun run =
            gsttest::runPipeline(pipeline(track, "wavparse", "seed=7 " + c.properties, caps(320, 180, "30/1")));
        ASSERT_TRUE(run.ended) << run.error;
        EXPECT_EQ(firstDifference(run.frames, c.expected), -1);
    }
    unsetenv("XDG_DATA_HOME");
}

// Two elements in one pipeline each draw with a copy of the plug-in of
// their own, on threads of their own, from their own seeds.
TEST(ElementFrames, TwoInOnePipelineAreEachARender) {
    hosttest::TempDir folder;
    const std::string track = writeTrack(folder, {44100, 2, true, 2.0});
    const std::string vis = " ! skelmirvis plugin=" + gsttest::launchQuoted(gsttest::pluginPath()) +
                            " settings=" + gsttest::launchQuoted(gsttest::defaultSettings());
    const gsttest::PipelineRun run = gsttest::runPipeline(
        "filesrc location=" + gsttest::launchQuoted(track) + " ! wavparse ! tee name=t t. ! queue" + vis +
        " seed=7 ! " + caps(320, 180, "30/1") + " ! fakesink name=out sync=false t. ! queue" + vis + " seed=8 ! " +
        caps(320, 180, "30/1") + " ! fakesink name=other sync=false");
    ASSERT_TRUE(run.ended) << run.error;
    const std::vector<std::string> size = {"--size", "320x180", "--fps", "30", "--seed"};
    std::vector<std::string> seven = size, eight = size;
    seven.push_back("7"), eight.push_back("8");
    EXPECT_EQ(firstDifference(run.frames, gsttest::renderFrames(track, seven, 320, 180)), -1);
    EXPECT_EQ(firstDifference(run.otherFrames, gsttest::renderFrames(track, eight, 320, 180)), -1);
}

// Outputs of 750 rows and more are drawn at 720 rows (draw-size auto) and
// scaled up by the picture stage's upscaler: the frames are render's
// 720-row frames so scaled, and render's own PNG frames of that size.
// (Render's videos convert before they scale, so they are not the
// element's pixel for pixel.)
TEST(ElementFrames, LargeOutputsAreRendersDrawnSmallAndScaled) {
    hosttest::TempDir folder;
    const std::string track = writeTrack(folder, {44100, 2, true, 1.0});
    const int fps = 10;
    const auto drawn = gsttest::renderPictures(track, {"--size", "1280x720", "--fps", "10", "--seed", "5"}, 1280, 720);
    GstVideoInfo output;
    gst_video_info_set_format(&output, GST_VIDEO_FORMAT_BGRx, 1920, 1080);
    skelmir::gst::FrameOutput scaler({1280, 720}, output);
    ASSERT_TRUE(scaler.scales());
    Digests expected;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&output), nullptr);
    for (const auto& picture : drawn) {
        GstVideoFrame frame;
        ASSERT_TRUE(gst_video_frame_map(&frame, &output, buffer, GST_MAP_WRITE));
        scaler.write(picture.data(), &frame);
        expected.push_back(gsttest::digestOf(static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                             1920, 1080, GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)));
        gst_video_frame_unmap(&frame);
    }
    gst_buffer_unref(buffer);

    const gsttest::PipelineRun run =
        gsttest::runPipeline(pipeline(track, "wavparse", "seed=5", caps(1920, 1080, std::to_string(fps) + "/1")));
    ASSERT_TRUE(run.ended) << run.error;
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(firstDifference(run.frames, expected), -1);
    const std::string pngs = folder.file("frames") + "/";
    const hosttest::RunResult r =
        hosttest::runSkelmir({"render", track, "-o", pngs, "-q", "--size", "1920x1080", "--fps", "10", "--seed", "5",
                              "--plugin", gsttest::pluginPath(), "--settings", gsttest::defaultSettings()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Digests rendered;
    for (int n = 1; n <= 10; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", n);
        int width = 0, height = 0;
        const std::vector<std::uint32_t> png = skelmir::host::readPng(pngs + name, width, height);
        ASSERT_EQ(width, 1920);
        rendered.push_back(gsttest::digestOf(reinterpret_cast<const std::uint8_t*>(png.data()), width, height, width * 4));
    }
    EXPECT_EQ(firstDifference(run.frames, rendered), -1);
    // draw-size native draws at the output's own size: other pixels.
    const gsttest::PipelineRun native = gsttest::runPipeline(
        pipeline(track, "wavparse", "seed=5 draw-size=native", caps(1920, 1080, std::to_string(fps) + "/1")));
    ASSERT_TRUE(native.ended) << native.error;
    EXPECT_NE(native.frames, run.frames);
}

// A stream that starts inside a track (a seek in a player) has no sound
// from before its first sample, where render --start reads the track: the
// frames whose analysis reaches back before it (at 44.1 kHz and 30 fps,
// the first) see silence there. After a seek the element starts the
// picture afresh, as a render starts, so that is the only difference:
// with silence before the seek point, the frames are render --start's.
TEST(ElementFrames, AfterASeekAreRenderStartingThere) {
    hosttest::TempDir folder;
    const int rate = 44100;
    std::vector<float> samples(static_cast<std::size_t>(rate) * 2, 0.0f);  // a silent second
    const std::vector<float> beat = hosttest::beatLoop(rate, 2.0);
    samples.insert(samples.end(), beat.begin(), beat.end());
    const std::string track = folder.file("lead-in.wav");
    hosttest::writeWav(track, rate, 2, samples, true);

    const Digests expected =
        gsttest::renderFrames(track, {"--size", "320x180", "--fps", "30", "--seed", "9", "--start", "1"}, 320, 180);
    ASSERT_EQ(expected.size(), 60u);
    gsttest::RunOptions seek;
    seek.seekTo = GST_SECOND;
    const gsttest::PipelineRun run =
        gsttest::runPipeline(pipeline(track, "wavparse", "seed=9", caps(320, 180, "30/1")), seek);
    ASSERT_TRUE(run.ended) << run.error;
    ASSERT_FALSE(run.times.empty());
    EXPECT_EQ(run.times.front(), GST_SECOND);
    EXPECT_EQ(firstDifference(run.frames, expected), -1);
}

}  // namespace
