// The live views run as users run them, on a private headless display with
// SDL's dummy sound output: what the window shows, when they end, and what
// they say when they cannot start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/outputs/png_writer.h"
#include "host_test_support.h"
#include "xvfb.h"

using namespace hosttest;

namespace {

const std::string kNoLeakCheck = " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"";
// No display of any kind, no video driver asked for, and a time limit.
const std::string kNoDisplay =
    "SDL_AUDIODRIVER=dummy" + kNoLeakCheck + " timeout -s KILL 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint32_t> readPicture(const std::string& path, int& width, int& height) {
    return skelmir::host::readPng(path, width, height);
}

double litShare(const std::vector<std::uint32_t>& pixels) {
    std::size_t lit = 0;
    for (auto p : pixels) lit += (p & 0xF0F0F0u) != 0;
    return pixels.empty() ? 0.0 : static_cast<double>(lit) / static_cast<double>(pixels.size());
}

// Pixels of two PNG files, compared colour by colour.
void expectSamePicture(const std::string& a, const std::string& b) {
    int wa = 0, ha = 0, wb = 0, hb = 0;
    auto pa = readPicture(a, wa, ha);
    auto pb = readPicture(b, wb, hb);
    ASSERT_EQ(wa, wb);
    ASSERT_EQ(ha, hb);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) differ += (pa[i] & 0xFFFFFFu) != (pb[i] & 0xFFFFFFu);
    EXPECT_EQ(differ, 0u) << a << " and " << b << " differ in " << differ << " pixels";
}

class LiveView : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb could not start";
        // Under the sanitizers, the X and D-Bus libraries that SDL loads leave
        // a few hundred bytes behind at exit (SDL alone does the same); leak
        // checks of our own code are in the tests that run in this process.
        env = "DISPLAY=" + xvfb.display() + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy" + kNoLeakCheck;
        wav = folder.file("beat.wav");
        writeWav(wav, 44100, 2, beatLoop(44100, 3.0));
        testView = folder.file("testview.ini");
        std::ofstream(testView) << "[Skelmir Arc]\nTESTMODE=1\nTESTSET=123456712\n";
    }
    Xvfb xvfb;
    TempDir folder;
    std::string env, wav, testView;
};

// With the test view on and no fading, the window shows exactly what the
// plug-in drew: rows the right way up, colours in the right channels.
TEST_F(LiveView, PlayShowsThePluginsPictureAsDrawn) {
    const std::string shot = folder.file("play.png"), shape = folder.file("shape.png");
    RunResult r = runSkelmir({"play", wav, "--size", "320x200", "--settings", testView, "--decay", "0", "--exit-after",
                              "1", "--screenshot", shot},
                             env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = runSkelmir({"shape", "--settings", testView, "--size", "320x200", "-o", shape});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expectSamePicture(shot, shape);
}

// The music's own picture, from what is being heard: a track that is silent
// for its first 1.1 s shows nothing at 1.0 s, though the decoder has read a
// quarter of a second further, and shows the music once it is heard.
TEST_F(LiveView, PlayDrawsTheMusicBeingHeard) {
    const std::string settings = folder.file("defaults.ini"), late = folder.file("late.wav");
    RunResult r = runSkelmir({"settings", settings});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<float> samples = beatLoop(44100, 3.0);
    std::fill(samples.begin(), samples.begin() + 2 * 48510, 0.0f);
    writeWav(late, 44100, 2, samples);
    struct Case {
        std::string track;
        const char* exitAfter;
        bool lit;
    };
    for (const Case& c : {Case{wav, "2", true}, Case{late, "1", false}, Case{late, "2", true}}) {
        const std::string shot = folder.file("play.png");
        r = runSkelmir({"play", c.track, "--size", "320x200", "--settings", settings, "--exit-after", c.exitAfter,
                        "--screenshot", shot},
                       env);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        int w = 0, h = 0;
        const double lit = litShare(readPicture(shot, w, h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 200);
        if (c.lit) {
            EXPECT_GT(lit, 0.002) << c.track << " at " << c.exitAfter << " s: the picture is black";
        } else {
            EXPECT_EQ(lit, 0.0) << c.track << " at " << c.exitAfter << " s: drawn before the music is heard";
        }
    }
}

// Playback follows the sound device: a 1.5 s track takes about that long
// (the dummy device plays in real time) and then the window closes by itself.
TEST_F(LiveView, PlayEndsWhenTheTrackHasBeenHeard) {
    const std::string shortWav = folder.file("short.wav");
    writeWav(shortWav, 48000, 1, std::vector<float>(72000, 0.25f));
    const auto start = std::chrono::steady_clock::now();
    RunResult r = runSkelmir({"play", shortWav, "--size", "64x48"}, env);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GE(seconds, 1.4) << "the track ended before it could have been heard";
}

// The keys, sent as a user types them: F goes full screen, Space pauses (a
// 3 s track outlasts 3.5 s), Esc quits at once.
TEST_F(LiveView, PlayKeysToggleFullScreenPauseAndQuit) {
    if (runShell("command -v xdotool").exitCode != 0) GTEST_SKIP() << "xdotool is not installed";
    const std::string shot = folder.file("keys.png");
    const std::string xdo = "DISPLAY=" + xvfb.display() + " xdotool ";
    RunResult play;
    std::atomic<bool> done{false};
    std::thread run([&] {
        play = runSkelmir(
            {"play", wav, "--size", "320x200", "--settings", testView, "--exit-after", "9", "--screenshot", shot}, env);
        done = true;
    });
    RunResult window = runShell(xdo + "search --sync --name 'skelmir - beat.wav'");
    std::string id = window.output.substr(0, window.output.find('\n'));
    const bool keysSent = window.exitCode == 0 && runShell(xdo + "windowfocus --sync " + id + " key f").exitCode == 0 &&
                          runShell("sleep 0.2; " + xdo + "key space").exitCode == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const bool pausedThrough = !done;
    runShell(xdo + "key Escape");
    const auto escaped = std::chrono::steady_clock::now();
    run.join();
    const double toQuit = std::chrono::duration<double>(std::chrono::steady_clock::now() - escaped).count();
    ASSERT_TRUE(keysSent) << window.output;
    EXPECT_EQ(play.exitCode, 0) << play.output;
    EXPECT_TRUE(pausedThrough) << "the track played on through the pause";
    EXPECT_LT(toQuit, 3.0) << "Esc did not quit";
    // Full screen: the picture scaled up to the screen's width, aspect kept.
    int w = 0, h = 0;
    readPicture(shot, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
}

// The show's keys, sent as a user types them to `live` reading silence:
// with still designs and no trails, the window's last picture is the test
// view of the design shown, and S leaves that design among the user's.
TEST_F(LiveView, LiveKeysChangeTheDesign) {
    if (runShell("command -v xdotool").exitCode != 0) GTEST_SKIP() << "xdotool is not installed";
    const std::string data = folder.file("data");
    std::vector<std::string> stills;
    for (const char* name : {"one", "two", "three"}) {
        stills.push_back(folder.file(std::string(name) + ".ini"));
        std::ofstream(stills.back()) << "[Skelmir Design]\nDescription=" << name << "\n\n[Skelmir Arc]\nTESTMODE=1\n"
                                     << "TESTSET=" << std::string(9, static_cast<char>('1' + stills.size())) << "\n";
    }
    const std::string list = stills[0] + "," + stills[1] + "," + stills[2];
    struct Case {
        const char* what;
        std::string keys;  // xdotool key names, a fifth of a second apart
        std::vector<std::string> options;
        int shown;  // which still the window ends on
        const char* seconds = "3";
    };
    const std::vector<Case> cases = {
        {"Right", "Right", {}, 1},
        {"Right twice", "Right Right", {}, 2},
        {"Left wraps round", "Left", {}, 2},
        // Without Space the show would have moved on at 1 s and at 2 s.
        {"Space holds", "space", {"--change-every", "1"}, 0},
        // Its note on the picture shows for 3 s.
        {"S saves", "Right s", {}, 1, "4"},
    };
    const std::string xdo = "DISPLAY=" + xvfb.display() + " xdotool ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shot = folder.file("keys.png");
        std::remove(shot.c_str());
        std::vector<std::string> args = {"live", "-", "--size", "160x120", "--designs", list, "--decay", "0",
                                         "--exit-after", c.seconds, "--screenshot", shot};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Silence that lasts as long as the window.
        std::string command = "sleep " + std::to_string(std::atoi(c.seconds) + 1) + " | " + env + " XDG_CONFIG_HOME=" + quote(folder.path()) +
                              " XDG_DATA_HOME=" + quote(data) + " " + quote(SKELMIR_EXE);
        for (const std::string& a : args) command += " " + quote(a);
        RunResult live;
        std::thread run([&] { live = runShell(command); });
        const RunResult window =
            runShell("DISPLAY=" + xvfb.display() + " timeout 10 xdotool search --sync --name 'skelmir live'");
        const std::string id = window.output.substr(0, window.output.find('\n'));
        std::string typing = xdo + "windowfocus --sync " + id;
        for (std::size_t from = 0; from < c.keys.size();) {
            const std::size_t space = c.keys.find(' ', from);
            typing += " && sleep 0.2 && " + xdo + "key " + c.keys.substr(from, space - from);
            from = space == std::string::npos ? c.keys.size() : space + 1;
        }
        const RunResult typed = runShell(typing);
        run.join();
        ASSERT_EQ(typed.exitCode, 0) << c.what << ": " << typed.output << window.output;
        ASSERT_EQ(live.exitCode, 0) << c.what << ": " << live.output;
        const std::string expected = folder.file("expected.png");
        ASSERT_EQ(runSkelmir({"shape", "--settings", stills[c.shown], "--size", "160x120", "-o", expected}).exitCode, 0);
        expectSamePicture(shot, expected);
    }
    // S saved the design shown, named after it, keys and all.
    const std::string saved = readAll(data + "/skelmir/designs/two.ini");
    EXPECT_TRUE(contains(saved, "TESTSET=333333333")) << saved;
    EXPECT_TRUE(contains(saved, "Description=two")) << saved;
}

// shape --watch redraws when the settings file changes, shows what shape
// draws for the file as it now is, and never writes to the file.
TEST_F(LiveView, ShapeWatchRedrawsWhenTheSettingsChange) {
    const std::string settings = folder.file("user.ini"), shot = folder.file("watch.png");
    const std::string before = "[Skelmir Arc]\nTESTMODE=0\nTESTSET=111111111\n";
    const std::string after = "[Skelmir Arc]\r\nTESTMODE=0\r\nTESTSET=123456712\r\n";
    std::ofstream(settings, std::ios::binary) << before;

    RunResult watch;
    std::thread run([&] {
        watch = runSkelmir({"shape", "--watch", "--settings", settings, "--size", "320x200", "--exit-after", "4",
                            "--screenshot", shot},
                           env);
    });
    auto waitFor = [&](auto ready) {
        for (int i = 0; i < 100 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return ready();
    };
    const bool first = waitFor([&] { return !readAll(shot).empty(); });
    const std::string firstShot = readAll(shot);
    const std::string firstCopy = folder.file("first.png");
    std::ofstream(firstCopy, std::ios::binary) << firstShot;
    EXPECT_EQ(readAll(settings), before);

    std::ofstream(settings, std::ios::binary | std::ios::trunc) << after;
    const bool redrawn = waitFor([&] { return readAll(shot) != firstShot; });
    run.join();
    ASSERT_EQ(watch.exitCode, 0) << watch.output;
    ASSERT_TRUE(first) << "no picture shown: " << watch.output;
    ASSERT_TRUE(redrawn) << "no redraw after the settings changed: " << watch.output;
    EXPECT_EQ(readAll(settings), after) << "shape --watch changed the user's settings file";

    // Each picture is the test view of the file as it was.
    const std::string expectFirst = folder.file("expect1.png"), expectSecond = folder.file("expect2.png");
    const std::string old = folder.file("old.ini");
    std::ofstream(old, std::ios::binary) << before;
    ASSERT_EQ(runSkelmir({"shape", "--settings", old, "--size", "320x200", "-o", expectFirst}).exitCode, 0);
    ASSERT_EQ(runSkelmir({"shape", "--settings", settings, "--size", "320x200", "-o", expectSecond}).exitCode, 0);
    expectSamePicture(firstCopy, expectFirst);
    expectSamePicture(shot, expectSecond);
}

// SDL's drawing-nowhere driver still works when it is asked for by name.
TEST_F(LiveView, AnOffscreenWindowWhenAskedFor) {
    const RunResult r = runSkelmir({"play", wav, "--size", "64x48", "--exit-after", "0.5"},
                                   "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy" + kNoLeakCheck);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A track at 1 Hz plays, ends by itself, and SIGTERM ends it at once: the
// sound device's buffer of 1024 frames lasted 17 minutes at that rate, and
// closing the device waited for it.
TEST_F(LiveView, ATrackAtOneHertzEndsAndHonoursSigterm) {
    const std::string three = folder.file("three.wav"), long1 = folder.file("long.wav");
    writeWav(three, 1, 1, {0.5f, -0.5f, 0.25f});
    writeWav(long1, 1, 1, std::vector<float>(600, 0.5f));
    RunResult r = runSkelmir({"play", three, "--size", "64x48"}, env + " timeout -s KILL 30");
    EXPECT_EQ(r.exitCode, 0) << "a three-second track did not end by itself\n" << r.output;

    const std::string command = "DISPLAY=" + xvfb.display() + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy" +
                                kNoLeakCheck + " XDG_CONFIG_HOME=" + quote(folder.path()) + " timeout -s KILL 30 " +
                                quote(SKELMIR_EXE) + " play " + quote(long1) +
                                " --size 64x48 & p=$!; sleep 1.5; kill -TERM $p; s=$(date +%s%N); wait $p; "
                                "echo exit=$? ms=$(( ($(date +%s%N) - s) / 1000000 ))";
    r = runShell(command);
    // timeout passes SIGTERM on and ends as its child did.
    EXPECT_TRUE(contains(r.output, "exit=143 ")) << r.output;
    const auto at = r.output.find("ms=");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_LT(std::atol(r.output.c_str() + at + 3), 3000) << r.output;
}

// While the settings file is a folder, the watch keeps its last good picture.
TEST_F(LiveView, ShapeWatchKeepsItsPictureWhenTheFileBecomesAFolder) {
    const std::string settings = folder.file("user.ini"), shot = folder.file("watch.png");
    std::ofstream(settings) << "[Skelmir Arc]\nTESTMODE=0\nTESTSET=123456712\n";
    RunResult watch;
    std::thread run([&] {
        watch = runSkelmir({"shape", "--watch", "--settings", settings, "--size", "160x100", "--exit-after", "2.5",
                            "--screenshot", shot},
                           env);
    });
    for (int i = 0; i < 100 && readAll(shot).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::string first = readAll(shot);
    runShell("rm " + quote(settings) + " && mkdir " + quote(settings));
    run.join();
    ASSERT_EQ(watch.exitCode, 0) << watch.output;
    ASSERT_FALSE(first.empty()) << watch.output;
    EXPECT_TRUE(contains(watch.output, "it is a folder, not a settings file (keeping the last picture)"))
        << watch.output;
    EXPECT_EQ(readAll(shot), first) << "the picture changed";
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    std::string env;  // replaces the fixture's
    int exitCode;
    std::string message;
};

TEST_F(LiveView, CannotStartSaysWhy) {
    const std::string missing = folder.file("missing.wav");
    const std::string noIni = folder.file("none.ini");
    const std::vector<ErrorCase> cases = {
        {"missing input", {"play", missing}, "", 1, missing},
        {"not audio", {"play", testView}, "", 1, testView},
        {"bad size", {"play", wav, "--size", "0x0"}, "", 2, "--size"},
        {"bad decay", {"play", wav, "--decay", "2"}, "", 2, "--decay"},
        {"screenshot not png", {"play", wav, "--screenshot", folder.file("x.jpg")}, "", 2, ".png"},
        {"no display",
         {"play", wav},
         "DISPLAY= SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy" + kNoLeakCheck,
         1,
         "cannot open a window"},
        // With no display and no driver asked for, SDL falls back to one that
        // draws nowhere: play went through the track unseen, and the watch
        // never ended (hence the time limit).
        {"no display, no driver asked", {"play", wav}, kNoDisplay, 1, "no display could be opened (DISPLAY is not set"},
        {"a display that is not there",
         {"play", wav},
         kNoDisplay + " DISPLAY=:4711",
         1,
         "no display could be opened (DISPLAY=:4711"},
        {"watch with no display",
         {"shape", "--watch", "--settings", testView},
         kNoDisplay,
         1,
         "no display could be opened"},
        {"no sound output",
         {"play", wav},
         "DISPLAY=" + xvfb.display() + " SDL_AUDIODRIVER=nosuchdriver" + kNoLeakCheck,
         1,
         "sound output"},
        {"watch missing settings", {"shape", "--watch", "--settings", noIni}, "", 1, noIni},
        {"watch bad size", {"shape", "--watch", "--size", "20000x10"}, "", 2, "--size"},
    };
    for (const auto& c : cases) {
        RunResult r = runSkelmir(c.args, c.env.empty() ? env : c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.name << ": " << r.output;
    }
}

}  // namespace
