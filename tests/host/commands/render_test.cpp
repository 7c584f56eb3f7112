// `skelmir render` end to end: the videos, frames and folders it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/command_test.h"
#include "host/session/plugin_session.h"
#include "host/outputs/png_writer.h"

using namespace hosttest;

namespace {

TEST_F(Cli, RendersATwoSecondTrackToMp4) {
    const std::string mp4 = folder.file("out.mp4");
    std::vector<std::string> args = {"render",  wav,     "-o", mp4,        "--size",
                                     "320x240", "--fps", "30", "--plugin", SKELMIR_PLUGIN};
    args.insert(args.end(), {"--settings", testModeSettings(folder)});
    RunResult r = runSkelmir(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(probe(mp4, "v:0", "codec_name"), "h264");
    EXPECT_EQ(probe(mp4, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(probe(mp4, "v:0", "width"), "320");
    EXPECT_EQ(probe(mp4, "v:0", "height"), "240");
    EXPECT_EQ(probe(mp4, "v:0", "r_frame_rate"), "30/1");
    EXPECT_EQ(probe(mp4, "v:0", "nb_read_frames"), "60");
    EXPECT_EQ(probe(mp4, "a:0", "codec_name"), "aac");
    EXPECT_EQ(probe(mp4, "a:0", "channels"), "2");
    EXPECT_NEAR(std::atof(probe(mp4, "v:0", "duration").c_str()), 2.0, 0.05);
    EXPECT_NEAR(std::atof(probe(mp4, "a:0", "duration").c_str()), 2.0, 0.05);
    // No temporary left beside it.
    RunResult left = runShell("ls -A " + quote(folder.path()));
    EXPECT_FALSE(contains(left.output, ".part-")) << left.output;
    // The test view's axes and shape: frames are far from black.
    EXPECT_GT(litShare(mp4, 0, folder), 0.004);
    EXPECT_GT(litShare(mp4, 59, folder), 0.004);
}

// The music itself drives the picture: a beat gives frames that are not black.
TEST_F(Cli, TheFullPictureFollowsTheMusic) {
    const std::string mp4 = folder.file("full.mp4");
    RunResult r =
        runSkelmir({"render", wav, "-o", mp4, "--size", "320x240", "--fps", "30", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int lit = 0;
    for (int frame : {5, 20, 35, 50}) lit += litShare(mp4, frame, folder) > 0.002;
    EXPECT_GE(lit, 3);
}

TEST_F(Cli, OddSizesAreRoundedUpForH264) {
    const std::string mp4 = folder.file("odd.mp4");
    RunResult r = runSkelmir(
        {"render", wav, "-o", mp4, "--size", "161x99", "--fps", "10", "--duration", "0.5", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "161x99 rounded up to 162x100")) << r.output;
    EXPECT_EQ(probe(mp4, "v:0", "width"), "162");
    EXPECT_EQ(probe(mp4, "v:0", "height"), "100");
    EXPECT_EQ(probe(mp4, "v:0", "nb_read_frames"), "5");
}

TEST_F(Cli, WritesOnePngFrameAndAFrameSequence) {
    const std::string png = folder.file("frame.png");
    RunResult r =
        runSkelmir({"render", wav, "-o", png, "--at", "1.5", "--size", "200x100", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int w = 0, h = 0;
    skelmir::host::readPng(png, w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);

    const std::string frames = folder.file("frames") + "/";
    r = runSkelmir({"render", wav, "-o", frames, "--fps", "5", "--size", "64x48", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(fileSize(frames + "frame-000010.png"), 0);
    EXPECT_EQ(fileSize(frames + "frame-000011.png"), -1);

    // A shorter render into the same folder: afterwards it holds this
    // render's frames and no frame of the earlier one; what is not a frame
    // of ours stays.
    runShell("cd " + quote(frames) + " && touch notes.txt frame-1.png");
    r = runSkelmir({"render", wav, "-o", frames, "--fps", "5", "--size", "64x48", "--duration", "1", "--plugin",
                    SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "removed 5 frames of an earlier, longer render from " + folder.file("frames")))
        << r.output;
    EXPECT_EQ(runShell("cd " + quote(frames) + " && ls -A | tr '\\n' ' '").output,
              "frame-000001.png frame-000002.png frame-000003.png frame-000004.png frame-000005.png frame-1.png "
              "notes.txt ");
}

TEST_F(Cli, RendersSeveralTracksIntoAFolder) {
    const std::string second = folder.file("second.wav");
    writeWav(second, 22050, 1, std::vector<float>(22050, 0.25f));
    const std::string out = folder.file("videos");
    RunResult r = runSkelmir({"render", wav, second, "-o", out, "--jobs", "2", "--format", "webm", "--size", "64x48",
                              "--fps", "10", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& name : {std::string("beat.webm"), std::string("second.webm")}) {
        const std::string file = out + "/" + name;
        EXPECT_EQ(probe(file, "v:0", "codec_name"), "vp9") << name;
        EXPECT_EQ(probe(file, "a:0", "codec_name"), "opus") << name;
    }
    EXPECT_EQ(probe(out + "/second.webm", "v:0", "nb_read_frames"), "10");
    // One bad track fails the run but not the others.
    r = runSkelmir({"render", folder.file("gone.wav"), second, "-o", out, "--size", "64x48", "--fps", "10", "--plugin",
                    SKELMIR_PLUGIN});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "FAILED " + out + "/gone.mp4")) << r.output;
    EXPECT_GT(fileSize(out + "/second.mp4"), 0);
}

// Each track's render is given the options of the command line: its video
// is the one a render of that track alone with the same options makes, and
// the options show in it.
TEST_F(Cli, EachTracksRenderTakesThePublishingOptions) {
    const std::string second = folder.file("second.wav");
    writeWav(second, 44100, 2, beatLoop(44100, 1.0));
    const std::vector<std::string> options = {"--size",      "64x48",       "--fps",          "10",
                                              "--crf",       "17",          "--title",        "Sun",
                                              "--seed",      "0777",        "--plugin",       SKELMIR_PLUGIN,
                                              "--designs",   "comet,crown", "--change-every", "1",
                                              "--show-names"};
    auto videoHash = [&](const std::string& video) {
        return runShell("ffmpeg -v error -i " + quote(video) + " -map 0:v -c copy -f md5 -").output;
    };
    std::vector<std::string> args = {"render", wav, second, "-o", folder.file("videos/"), "--jobs", "2"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = runSkelmir(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& track : {wav, second}) {
        const std::string name = track == wav ? "beat" : "second";
        const std::string fromJobs = folder.file("videos/" + name + ".mp4");
        EXPECT_TRUE(contains(readAll(fromJobs), " crf=17.0 ")) << name;
        std::vector<std::string> alone = {"render", track, "-o", folder.file(name + "-alone.mp4")};
        alone.insert(alone.end(), options.begin(), options.end());
        r = runSkelmir(alone);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(videoHash(fromJobs), videoHash(folder.file(name + "-alone.mp4"))) << name;
        // With another title, seed or designs, the picture differs.
        for (const auto& [option, other] :
             {std::pair{"--title", "Moon"}, std::pair{"--seed", "778"}, std::pair{"--designs", "crown,comet"}}) {
            std::vector<std::string> changed = alone;
            for (std::size_t i = 0; i + 1 < changed.size(); ++i) {
                if (changed[i] == option) changed[i + 1] = other;
            }
            changed[3] = folder.file(name + "-other.mp4");
            ASSERT_EQ(runSkelmir(changed).exitCode, 0);
            EXPECT_NE(videoHash(fromJobs), videoHash(folder.file(name + "-other.mp4"))) << name << " " << option;
        }
    }
}

// With a folder output, --jobs and --format mean videos whatever the number
// of inputs (a glob that matched one track gave PNG frames).
TEST_F(Cli, JobsOrFormatMakeVideosOfOneTrackToo) {
    struct Case {
        std::vector<std::string> options;
        std::string output;  // in the folder; empty: the run must be refused
        std::string codec;   // of output, or "png" for frames
    };
    const std::vector<Case> cases = {
        {{"--format", "webm"}, "beat.webm", "vp9"},
        {{"--jobs", "2"}, "beat.mp4", "h264"},
        {{"--format", "mp4", "--jobs", "1"}, "beat.mp4", "h264"},
        {{}, "frame-000001.png", "png"},
    };
    for (const Case& c : cases) {
        const std::string out = folder.file("out") + "/";
        std::vector<std::string> args = {"render", wav,     "-o", out,        "--size",
                                         "32x32",  "--fps", "5",  "--plugin", SKELMIR_PLUGIN};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runSkelmir(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(probe(out + c.output, "v:0", "codec_name"), c.codec) << r.output;
        EXPECT_EQ(runShell("ls " + quote(out) + " | wc -l").output, c.codec == "png" ? "10\n" : "1\n");
        runShell("rm -r " + quote(out));
    }
    // With a file's name there is no folder to fill.
    const RunResult r = runSkelmir({"render", wav, "-o", folder.file("x.mp4"), "--format", "webm"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(contains(r.output, "--jobs and --format write one video per track into a folder")) << r.output;
}

// One video per track with options that cannot go together: one usage
// error before anything is made or started, not a failure for each track
// and an empty folder.
TEST_F(Cli, ABadCombinationForEachTrackIsRefusedOnceBeforeAnything) {
    const std::string second = folder.file("second.wav");
    writeWav(second, 44100, 2, beatLoop(44100, 0.5));
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--alpha"}, "--alpha does not go in .mp4"},
        {{"--format", "webm", "--codec", "h264"}, "--codec h264 does not go in .webm"},
        {{"--for", "shorts", "--format", "webm"}, "--for shorts writes H.264 in .mp4, not .webm"},
    };
    const std::string out = folder.file("out") + "/";
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", wav, second, "-o", out, "--jobs", "2", "--plugin", SKELMIR_PLUGIN};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runSkelmir(args);
        EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.output;
        const std::size_t first = r.output.find(c.message);
        EXPECT_NE(first, std::string::npos) << c.message << "\n" << r.output;
        EXPECT_EQ(r.output.find(c.message, first + 1), std::string::npos) << "said more than once:\n" << r.output;
        EXPECT_FALSE(contains(r.output, "FAILED")) << "a track's render was started:\n" << r.output;
        EXPECT_EQ(fileSize(out), -1) << c.message << ": the folder was made";
    }
}

// Ctrl-C in the middle of a render leaves neither the temporary nor a
// half-written output behind.
TEST_F(Cli, InterruptRemovesTheTemporary) {
    const std::string track = folder.file("long.wav");
    writeWav(track, 8000, 1, std::vector<float>(8000 * 300, 0.1f));
    const std::string out = folder.file("long.mp4");
    const std::string command = "XDG_CONFIG_HOME=" + quote(folder.path()) + " " + quote(SKELMIR_EXE) + " render " +
                                quote(track) + " -o " + quote(out) + " --size 64x48 --plugin " + quote(SKELMIR_PLUGIN) +
                                " & p=$!; " + "for i in $(seq 200); do ls -A " + quote(folder.path()) +
                                " | grep -q part && break; sleep 0.05; done; " + "ls -A " + quote(folder.path()) +
                                " | grep -c part; kill -INT $p; wait $p; echo exit=$?";
    RunResult r = runShell(command);
    EXPECT_TRUE(contains(r.output, "1\nexit=130")) << r.output;  // the temporary existed, then SIGINT ended it
    RunResult left = runShell("ls -A " + quote(folder.path()));
    EXPECT_FALSE(contains(left.output, ".part-")) << left.output;
    EXPECT_FALSE(contains(left.output, "long.mp4")) << left.output;
}

}  // namespace
