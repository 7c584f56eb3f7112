// The element where it is meant to be used: in a pipeline that makes a
// video file, and as playbin's visualization.
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gst_test_support.h"

namespace {

std::string probe(const std::string& file, const std::string& entries) {
    const hosttest::RunResult r =
        hosttest::runShell("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entries +
                           " -of default=nw=1 " + hosttest::quote(file));
    return r.output;
}

// filesrc ! decodebin ! audioconvert ! audioresample ! skelmirvis !
// videoconvert ! x264enc ! mp4mux ! filesink, run by gst-launch-1.0.
TEST(ElementPipelines, MakeAVideoFileOfTheSoundsLength) {
    struct Case {
        int width, height;
        const char* fps;
        int frames;  // enough to cover the sound, as in a render
        double seconds;
    };
    const Case cases[] = {
        {320, 180, "30/1", 60, 2.0}, {256, 144, "30000/1001", 60, 60 * 1001.0 / 30000},  // 59.94 frames cover 2 s
    };
    hosttest::TempDir folder;
    const std::string track = folder.file("track.wav");
    hosttest::writeWav(track, 44100, 2, hosttest::beatLoop(44100, 2.0), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        const std::string video = folder.file("video.mp4");
        const hosttest::RunResult r = gsttest::runGstTool(
            "gst-launch-1.0 -q filesrc location=" + hosttest::quote(track) +
            " ! decodebin ! audioconvert ! audioresample ! skelmirvis plugin=" +
            hosttest::quote(gsttest::pluginPath()) + " settings=" + hosttest::quote(gsttest::defaultSettings()) +
            " ! video/x-raw,width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height) +
            ",framerate=" + c.fps + " ! videoconvert ! x264enc ! mp4mux ! filesink location=" + hosttest::quote(video));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string facts = probe(video, "stream=width,height,r_frame_rate,nb_read_frames,duration");
        EXPECT_NE(facts.find("width=" + std::to_string(c.width) + "\n"), std::string::npos) << facts;
        EXPECT_NE(facts.find("height=" + std::to_string(c.height) + "\n"), std::string::npos) << facts;
        EXPECT_NE(facts.find(std::string("r_frame_rate=") + c.fps + "\n"), std::string::npos) << facts;
        EXPECT_NE(facts.find("nb_read_frames=" + std::to_string(c.frames) + "\n"), std::string::npos) << facts;
        const std::size_t at = facts.find("duration=");
        ASSERT_NE(at, std::string::npos) << facts;
        EXPECT_NEAR(std::atof(facts.c_str() + at + 9), c.seconds, 0.002) << facts;
    }
}

// playbin with the visualization flag and skelmirvis as its vis-plugin:
// the track plays (into fake sinks, at its own pace) and the element's
// frames reach the video sink.
TEST(ElementPipelines, PlaybinShowsItAsItsVisualization) {
    hosttest::TempDir folder;
    const std::string track = folder.file("track.wav");
    hosttest::writeWav(track, 44100, 2, hosttest::beatLoop(44100, 1.5), true);
    const gsttest::PipelineRun run = gsttest::runPipeline(
        "playbin uri=file://" + track + " flags=audio+vis vis-plugin=\"skelmirvis plugin=" + gsttest::pluginPath() +
        " settings=" + gsttest::defaultSettings() +
        "\" video-sink=\"fakesink name=out sync=true\" audio-sink=\"fakesink sync=true\"");
    EXPECT_TRUE(run.ended) << run.error;
    EXPECT_EQ(run.error, "");
    // GStreamer's choice when nothing downstream asks: 320x200 at 25 fps.
    EXPECT_EQ(run.width, 320);
    EXPECT_NEAR(static_cast<double>(run.frames.size()), 1.5 * 25, 2.0);
    EXPECT_GT(run.litFrames, static_cast<int>(run.frames.size()) / 2);
}

}  // namespace
