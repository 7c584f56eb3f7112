// The skelmir program end to end: what it writes, and what it says when it
// cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/png_writer.h"
#include "host/render_job.h"
#include "host/plugin_session.h"
#include "host_test_support.h"

using namespace hosttest;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A missing file gives -1, which tells it apart from an empty one at 0; the tests use this to
// check that a file was not written.
long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// ffprobe's answer for one entry of one stream, e.g. ("v:0", "codec_name").
std::string probe(const std::string& file, const std::string& stream, const std::string& entry) {
    // -count_frames makes ffprobe decode the stream, which nb_read_frames depends on, and nk=1
    // prints the bare value without its key.
    RunResult r = runShell("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" +
                           entry + " -of default=nw=1:nk=1 " + quote(file));
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A settings file with the test view on: a fixed picture whatever the audio.
std::string testModeSettings(const TempFolder& folder) {
    const std::string path = folder.file("testmode.ini");
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before a caller hands its path to the program.
    std::ofstream(path) << "[Skelmir Arc]\nTESTMODE=1\n";
    return path;
}

// Share of pixels that are not black in frame `index` of a video.
double litShare(const std::string& video, int index, const TempFolder& folder) {
    const std::string png = folder.file("frame" + std::to_string(index) + ".png");
    // The comma inside eq() is escaped because ffmpeg would otherwise read it as the start of the
    // next filter. The select filter counts frames from 0.
    RunResult r = runShell("ffmpeg -v error -y -i " + quote(video) + " -vf 'select=eq(n\\," + std::to_string(index) +
                           ")' -frames:v 1 " + quote(png));
    // A negative share lies below every threshold used here, so a frame that cannot be extracted
    // counts as dark and never as a pass.
    if (r.exitCode != 0) return -1.0;
    int w = 0, h = 0;
    auto pixels = skelmir::host::readPng(png, w, h);
    std::size_t lit = 0;
    // The mask drops the low four bits of each colour, so 0x0F0F0F still counts as black and
    // 0x100000 as lit. Small errors from lossy video coding therefore do not light a pixel.
    for (auto p : pixels) lit += (p & 0xF0F0F0u) != 0;
    return static_cast<double>(lit) / static_cast<double>(pixels.size());
}

// Gives each test a folder of its own with a two-second stereo beat in it. The frame counts
// expected below follow from that length, such as 60 at 30 fps or 10 at 5 fps.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        wav = folder.file("beat.wav");
        writeWav(wav, 44100, 2, beatLoop(44100, 2.0));
    }
    TempFolder folder;
    std::string wav;
};

TEST_F(Cli, RendersATwoSecondTrackToMp4) {
    const std::string mp4 = folder.file("out.mp4");
    std::vector<std::string> args = {"render", wav, "-o", mp4, "--size", "320x240", "--fps", "30",
                                     "--plugin", SKELMIR_PLUGIN};
    // Without settings support the render still runs, only with the default picture, so the stream
    // checks below hold for either kind of plug-in.
    const bool testView = pluginHandlesSettingsFiles();
    if (testView) args.insert(args.end(), {"--settings", testModeSettings(folder)});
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
    // AAC codes sound in blocks of 1024 samples, about 23 ms at 44100 Hz, so the audio need not
    // end exactly at two seconds; the tolerance leaves room for that.
    EXPECT_NEAR(std::atof(probe(mp4, "a:0", "duration").c_str()), 2.0, 0.05);
    // No temporary left beside it.
    RunResult left = runShell("ls -A " + quote(folder.path));
    EXPECT_FALSE(contains(left.output, ".part-")) << left.output;
    // The skip returns from the test here, after the checks that do not depend on the picture.
    if (!testView) GTEST_SKIP() << "the plug-in reads no settings files yet: cannot switch the test view on";
    // The test view's axes and shape: frames are far from black.
    EXPECT_GT(litShare(mp4, 0, folder), 0.004);
    EXPECT_GT(litShare(mp4, 59, folder), 0.004);
}

// Whether the plug-in's full picture draws anything for a loud frame.
bool pluginDrawsTheFullPicture() {
    skelmir::host::PluginSession session(SKELMIR_PLUGIN);
    std::vector<std::uint32_t> pixels(320 * 240, 0);
    AudioFrame loud;
    // Sets every byte of the frame, so all spectrum and waveform values are at their maximum of
    // 255.
    std::memset(&loud, 0xFF, sizeof loud);
    session.render(pixels.data(), 320, 240, 320, loud);
    // The top byte is masked off because only the three colour bytes decide whether something was
    // drawn.
    return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFFu) != 0; });
}

// The music itself drives the picture: a beat gives frames that are not black.
TEST_F(Cli, TheFullPictureFollowsTheMusic) {
    if (!pluginDrawsTheFullPicture()) GTEST_SKIP() << "the plug-in draws no full picture yet";
    const std::string mp4 = folder.file("full.mp4");
    RunResult r = runSkelmir({"render", wav, "-o", mp4, "--size", "320x240", "--fps", "30", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int lit = 0;
    // Adds one for each lit frame. The four lie between about 0.17 s and 1.67 s, and one of them
    // may be dark, as a moment between beats can be.
    for (int frame : {5, 20, 35, 50}) lit += litShare(mp4, frame, folder) > 0.002;
    EXPECT_GE(lit, 3);
}

TEST_F(Cli, OddSizesAreRoundedUpForH264) {
    const std::string mp4 = folder.file("odd.mp4");
    // The yuv420p format halves the colour planes in both directions, so each side has to be even:
    // 161 becomes 162 and 99 becomes 100. Half a second at 10 fps gives the five frames checked
    // below.
    RunResult r = runSkelmir({"render", wav, "-o", mp4, "--size", "161x99", "--fps", "10", "--duration", "0.5",
                              "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "161x99 rounded up to 162x100")) << r.output;
    EXPECT_EQ(probe(mp4, "v:0", "width"), "162");
    EXPECT_EQ(probe(mp4, "v:0", "height"), "100");
    EXPECT_EQ(probe(mp4, "v:0", "nb_read_frames"), "5");
}

TEST_F(Cli, WritesOnePngFrameAndAFrameSequence) {
    const std::string png = folder.file("frame.png");
    RunResult r = runSkelmir({"render", wav, "-o", png, "--at", "1.5", "--size", "200x100", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int w = 0, h = 0;
    skelmir::host::readPng(png, w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);

    const std::string frames = folder.file("frames") + "/";
    r = runSkelmir({"render", wav, "-o", frames, "--fps", "5", "--size", "64x48", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Two seconds at 5 fps make ten frames. Numbering starts at 1, so 000010 is the last file and
    // 000011 must not exist.
    EXPECT_GT(fileSize(frames + "frame-000010.png"), 0);
    EXPECT_EQ(fileSize(frames + "frame-000011.png"), -1);
}

TEST_F(Cli, RendersSeveralTracksIntoAFolder) {
    const std::string second = folder.file("second.wav");
    // One second of mono at another sample rate, so the two tracks of the run differ in length,
    // rate and channels; at 10 fps it yields ten frames.
    writeWav(second, 22050, 1, std::vector<float>(22050, 0.25f));
    const std::string out = folder.file("videos");
    RunResult r = runSkelmir({"render", wav, second, "-o", out, "--jobs", "2", "--format", "webm", "--size",
                              "64x48", "--fps", "10", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Inside the output folder each video takes its track's base name and the extension of the
    // chosen format.
    for (const std::string& name : {std::string("beat.webm"), std::string("second.webm")}) {
        const std::string file = out + "/" + name;
        EXPECT_EQ(probe(file, "v:0", "codec_name"), "vp9") << name;
        EXPECT_EQ(probe(file, "a:0", "codec_name"), "opus") << name;
    }
    EXPECT_EQ(probe(out + "/second.webm", "v:0", "nb_read_frames"), "10");
    // One bad track fails the run but not the others.
    r = runSkelmir({"render", folder.file("gone.wav"), second, "-o", out, "--size", "64x48", "--fps", "10",
                    "--plugin", SKELMIR_PLUGIN});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "FAILED " + out + "/gone.mp4")) << r.output;
    EXPECT_GT(fileSize(out + "/second.mp4"), 0);
}

// `shape` writes exactly the plug-in's test view of the recipe.
TEST_F(Cli, ShapeIsTheTestViewAndLeavesTheSettingsAlone) {
    const std::string settings = folder.file("mine.ini");
    // Both values differ from what shape draws, test mode on and recipe 123456712, so writing
    // either one back would break the comparison below.
    const std::string original = "[Skelmir Arc]\nTESTMODE=0\nTESTSET=111111111\n";
    std::ofstream(settings) << original;
    const std::string png = folder.file("shape.png");
    RunResult r = runSkelmir({"shape", "--settings", settings, "--recipe", "123456712", "--size", "320x200",
                              "-o", png, "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(settings);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), original);

    int w = 0, h = 0;
    auto written = skelmir::host::readPng(png, w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    // The same view drawn here through the plug-in, from a file that says so.
    const std::string direct = folder.file("direct.ini");
    std::ofstream(direct) << "[Skelmir Arc]\nTESTMODE=1\nTESTSET=123456712\n";
    skelmir::host::PluginSession session(SKELMIR_PLUGIN);
    // Loaded before the render call, so that the picture is drawn with the test view on and the
    // same recipe as the command line had.
    session.loadSettingsFile(direct);
    std::vector<std::uint32_t> expected(320 * 200, 0);
    AudioFrame silence{};
    session.render(expected.data(), 320, 200, 320, silence);
    // Only colour is compared: the top byte is cleared to match the pixels read back from the PNG.
    for (auto& p : expected) p &= 0x00FFFFFFu;
    // PNG is lossless, so the pictures must agree in every pixel, without a tolerance.
    EXPECT_EQ(written, expected);
    if (!pluginHandlesSettingsFiles()) GTEST_SKIP() << "the plug-in reads no settings files yet";
    // A pixel's index is row * width + column: row 100 is half of 200, and in the next check
    // column 32 is a tenth of 320.
    EXPECT_EQ(written[100 * 320 + 5], 0xFF0000u);  // the horizontal axis, row height / 2
    EXPECT_EQ(written[7 * 320 + 32], 0xFF0000u);   // the vertical axis, column width / 10
}

TEST_F(Cli, AnalyzePrintsEveryBandAndDumpsTheFrames) {
    const std::string dump = folder.file("frames.bin");
    RunResult r = runSkelmir({"analyze", wav, "--fps", "25", "--dump", dump});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* band : {"burst 0", "burst 7", "flare 4", "orbit 3 right", "strong beats"}) {
        EXPECT_TRUE(contains(r.output, band)) << band << "\n" << r.output;
    }
    // Two seconds at 25 fps are 50 frames, dumped with no header at 1540 bytes each. A change in
    // the size of a dumped frame fails here.
    EXPECT_EQ(fileSize(dump), 50L * 1540);
}

TEST_F(Cli, SettingsRefusesToOverwriteWithoutForce) {
    const std::string existing = folder.file("existing.ini");
    std::ofstream(existing) << "[Skelmir Arc]\nSET1=1\n";
    RunResult r = runSkelmir({"settings", existing, "--plugin", SKELMIR_PLUGIN});
    // The refusal is checked before the skip, because it must hold whether or not the plug-in can
    // write settings.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, existing + " already exists (add --force")) << r.output;
    if (!pluginHandlesSettingsFiles()) GTEST_SKIP() << "the plug-in writes no settings files yet";
    r = runSkelmir({"settings", existing, "--force", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(existing);
    std::stringstream text;
    text << in.rdbuf();
    // The old file held SET1=1, so finding the full SET1 value shows that --force really replaced
    // the contents.
    for (const char* key : {"W1=", "W7=", "SET1=331333133", "SET5=", "TESTMODE=0", "TESTSET=111111111"}) {
        EXPECT_TRUE(contains(text.str(), key)) << key << "\n" << text.str();
    }
}

TEST_F(Cli, BadInputsSayWhatIsWrong) {
    const std::string text = folder.file("notes.txt");
    std::ofstream(text) << "these are not sounds\n";
    const std::string empty = folder.file("empty.wav");
    // A WAV file with no samples, unlike the text file above: it can be opened as sound, and has
    // to be reported as empty rather than unreadable.
    writeWav(empty, 44100, 2, {});
    const std::string out = folder.file("x.mp4");
    const std::string plugin = SKELMIR_PLUGIN;
    struct Case {
        std::vector<std::string> args;
        // Extra environment for the run. The PATH case hides ffmpeg from the program.
        std::string env;
        // 1 means the work itself failed, as with a missing file or an unwritable output; 2 means
        // the command line was wrong. A --start beyond the two-second track counts as the latter.
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"render", folder.file("gone.wav"), "-o", out}, "", 1, folder.file("gone.wav") + ": No such file"},
        {{"render", text, "-o", out}, "", 1, text + ": not a readable audio file"},
        {{"render", empty, "-o", out}, "", 1, empty + ": the track is empty"},
        {{"render", wav, "-o", out, "--plugin", plugin}, "PATH=/nonexistent", 1, "ffmpeg not found"},
        {{"render", wav, "-o", "/nonexistent-folder/x.mp4", "--plugin", plugin}, "", 1,
         "cannot write /nonexistent-folder/x.mp4"},
        {{"render", wav, "-o", out, "--size", "0x0"}, "", 2, "bad --size 0x0"},
        {{"render", wav, "-o", out, "--size", "-640x480"}, "", 2, "bad --size -640x480"},
        {{"render", wav, "-o", out, "--size", "100000x100"}, "", 2, "each side must be 16 to 8192"},
        {{"render", wav, "-o", out, "--size", "big"}, "", 2, "bad --size big"},
        {{"render", wav, "-o", folder.file("x.avi")}, "", 2, "cannot tell what to write"},
        {{"render", wav, "-o", out, "--plugin", text}, "", 1, text + ": not a plug-in file"},
        {{"render", wav, "-o", out, "--start", "5"}, "", 2, "--start 5.000 s lies at or past the end"},
        {{"render", wav, "-o", out, "--settings", folder.file("none.ini"), "--plugin", plugin}, "", 1,
         "settings file " + folder.file("none.ini") + ": not found"},
        {{"render", wav}, "", 2, "--output is required"},
        {{"render", wav, "-o", out, "--frobnicate"}, "", 2, "frobnicate"},
        {{"shape", "--recipe", "12a", "-o", folder.file("s.png"), "--plugin", plugin}, "", 2, "bad --recipe 12a"},
        {{}, "", 2, "subcommand is required"},
    };
    for (const auto& c : cases) {
        RunResult r = runSkelmir(c.args, c.env);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << shown << "\nwanted: " << c.message << "\ngot: " << r.output;
    }
    // One look after the loop is enough, since nearly all cases aim at the same x.mp4 and none may
    // leave it or a temporary behind.
    RunResult left = runShell("ls -A " + quote(folder.path));
    EXPECT_FALSE(contains(left.output, ".part-")) << left.output;
    EXPECT_FALSE(contains(left.output, "x.mp4")) << left.output;
}

// Ctrl-C in the middle of a render leaves neither the temporary nor a
// half-written output behind.
TEST_F(Cli, InterruptRemovesTheTemporary) {
    const std::string track = folder.file("long.wav");
    // Five minutes of sound, so that the render is still busy when the signal arrives.
    writeWav(track, 8000, 1, std::vector<float>(8000 * 300, 0.1f));
    const std::string out = folder.file("long.mp4");
    // The shell runs the render in the background, polls up to 200 times at 0.05 s, about ten
    // seconds, until a name containing "part" appears, prints how many there are, then sends
    // SIGINT and reports the exit status. A non-interactive shell starts background commands with
    // SIGINT ignored, so the program needs a handler of its own for the signal to take effect.
    const std::string command =
        "XDG_CONFIG_HOME=" + quote(folder.path) + " " + quote(SKELMIR_EXE) + " render " + quote(track) + " -o " +
        quote(out) + " --size 64x48 --plugin " + quote(SKELMIR_PLUGIN) + " & p=$!; " +
        "for i in $(seq 200); do ls -A " + quote(folder.path) + " | grep -q part && break; sleep 0.05; done; " +
        "ls -A " + quote(folder.path) + " | grep -c part; kill -INT $p; wait $p; echo exit=$?";
    RunResult r = runShell(command);
    // 130 is 128 plus 2, the number of SIGINT. The two lines must be adjacent, so no other
    // captured output may come between them.
    EXPECT_TRUE(contains(r.output, "1\nexit=130")) << r.output;  // the temporary existed, then SIGINT ended it
    RunResult left = runShell("ls -A " + quote(folder.path));
    EXPECT_FALSE(contains(left.output, ".part-")) << left.output;
    EXPECT_FALSE(contains(left.output, "long.mp4")) << left.output;
}

TEST_F(Cli, HelpAndVersionSucceed) {
    RunResult r = runSkelmir({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // The version is spelled out here and has to change together with the program's.
    EXPECT_TRUE(contains(r.output, "skelmir 1.0.0")) << r.output;
    // Help must succeed without the arguments a command otherwise requires; render without
    // --output, for one, exits with 2.
    for (const char* command : {"render", "play", "shape", "settings", "analyze", "demo"}) {
        r = runSkelmir({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(contains(r.output, "Usage:")) << r.output;
    }
}

}  // namespace
