// skelmir live run as users run it, against a real PulseAudio server of the
// test's own with a null output: a track played into it with paplay shows in
// the window (on a private Xvfb), silence goes dark, devices are listed and
// picked, raw sound comes through a pipe from parec, and a device or server
// that goes away is waited for and taken up again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include "host/outputs/png_writer.h"
#include "host_test_support.h"
#include "pulse_daemon.h"
#include "xvfb.h"

using namespace hosttest;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kNoLeakCheck = " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double litShare(const std::string& png) {
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = skelmir::host::readPng(png, w, h);
    std::size_t lit = 0;
    for (auto p : pixels) lit += (p & 0xF0F0F0u) != 0;
    return pixels.empty() ? -1.0 : static_cast<double>(lit) / static_cast<double>(pixels.size());
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The hidden --frame-log: when each frame was shown (the steady clock, in
// ns) and the loudest spectrum byte it was drawn from.
struct LoggedFrame {
    std::int64_t ns;
    int level;
};

std::vector<LoggedFrame> readFrameLog(const std::string& path) {
    std::vector<LoggedFrame> frames;
    std::ifstream in(path);
    LoggedFrame f;
    while (in >> f.ns >> f.level) frames.push_back(f);
    return frames;
}

// Frames shown in [from, to) and how many of them were lit.
struct Spell {
    int frames = 0;
    int lit = 0;
};

Spell spell(const std::vector<LoggedFrame>& log, std::int64_t from, std::int64_t to) {
    Spell s;
    for (const auto& f : log) {
        if (f.ns < from || f.ns >= to) continue;
        ++s.frames;
        s.lit += f.level > 10;
    }
    return s;
}

// skelmir live running on a thread of the test while the test plays sound.
class Running {
public:
    explicit Running(std::function<RunResult()> run) : thread_([this, run] { result_ = run(); }) {}
    ~Running() {
        if (thread_.joinable()) thread_.join();
    }
    const RunResult& finish() {
        thread_.join();
        return result_;
    }

private:
    RunResult result_;
    std::thread thread_;
};

class LiveCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb could not start";
        ASSERT_TRUE(pulse.running()) << "PulseAudio did not start:\n" << pulse.log();
        env = "DISPLAY=" + xvfb.display() + " SDL_VIDEODRIVER=x11 " + pulse.env() + kNoLeakCheck;
        beat = folder.file("beat.wav");
        writeWav(beat, 44100, 2, beatLoop(44100, 2.0));
        settings = folder.file("defaults.ini");
        ASSERT_EQ(runSkelmir({"settings", settings}).exitCode, 0);
    }

    RunResult live(std::vector<std::string> args) {
        args.insert(args.begin(), "live");
        for (const char* a : {"--size", "320x200", "--settings"}) args.emplace_back(a);
        args.push_back(settings);
        return runSkelmir(args, env);
    }

    // Waits until `ready` holds, up to `seconds`.
    template <class F>
    static bool waitFor(F ready, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!ready()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Until skelmir records from the output's monitor and sound comes
    // through. A null output renders two seconds at a time until a recorder
    // asks for less, and only takes the new size once its current block is
    // over: until then nothing reaches the monitor.
    bool soundComesThrough() {
        return waitFor(
            [&] {
                const std::string sinks = pulse.client("pactl list sinks").output;
                const auto at = sinks.find("Latency: ");
                return !pulse.client("pactl list short source-outputs").output.empty() && at != std::string::npos &&
                       std::stol(sinks.substr(at + 9)) < 100000;
            },
            10.0);
    }

    // Esc, typed into the window.
    void quit() {
        runShell("DISPLAY=" + xvfb.display() + " xdotool search --name 'skelmir live' windowfocus --sync key Escape");
    }

    bool titleSays(const std::string& part) {
        return runShell("DISPLAY=" + xvfb.display() + " timeout 10 xdotool search --sync --name " + quote(part))
                   .exitCode == 0;
    }

    void play(const std::string& wav) { ASSERT_EQ(pulse.client("paplay " + quote(wav)).exitCode, 0); }
    // The beat, from now on for two seconds.
    void playInBackground() { pulse.client("(paplay " + quote(beat) + " </dev/null >/dev/null 2>&1 &)"); }

    Xvfb xvfb;
    PulseDaemon pulse;
    TempDir folder;
    std::string env, beat, settings;
};

// A track playing into the default output lights the window; once it has
// stopped, frames go dark within a quarter of a second and stay dark.
TEST_F(LiveCapture, ShowsWhatIsPlayingAndGoesDarkWhenItStops) {
    const std::string shot = folder.file("live.png"), log = folder.file("frames.log");
    {
        Running run([&] { return live({"--exit-after", "30", "--screenshot", shot, "--frame-log", log}); });
        ASSERT_TRUE(soundComesThrough());
        const std::int64_t started = nowNs();
        play(beat);
        const std::int64_t stopped = nowNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        quit();
        const RunResult& r = run.finish();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(contains(r.output, "capturing Monitor of Null Output (skel.monitor)")) << r.output;

        const auto frames = readFrameLog(log);
        const Spell playing = spell(frames, started + 200'000'000, stopped);
        const Spell after = spell(frames, stopped + 250'000'000, nowNs());
        EXPECT_GT(playing.lit, playing.frames / 2) << "lit in " << playing.lit << " of " << playing.frames << " frames";
        EXPECT_GT(after.frames, 20);
        EXPECT_EQ(after.lit, 0) << "stale frames after the track stopped";
        EXPECT_EQ(litShare(shot), 0.0) << "the window is not dark after the track stopped";
    }
    // Closed while the track plays, the window shows the music's picture.
    Running run([&] { return live({"--exit-after", "30", "--screenshot", shot}); });
    ASSERT_TRUE(soundComesThrough());
    playInBackground();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    quit();
    const RunResult& r = run.finish();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(litShare(shot), 0.002) << "the window is dark while a track plays";
}

// --list-devices shows the output's monitor (marked as the default) and the
// input, with the numbers --device takes; a device named by number or by
// its output's name is captured.
TEST_F(LiveCapture, ListsDevicesAndCapturesTheOneNamed) {
    const RunResult list = live({"--list-devices"});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    std::istringstream lines(list.output);
    std::string line, monitorNumber, micNumber;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string number, name, kind;
        words >> number >> name >> kind;
        if (name == "skel.monitor") {
            EXPECT_TRUE(contains(line, "monitor, default")) << line;
            monitorNumber = number;
        }
        if (name == "mic") {
            EXPECT_EQ(kind, "input") << line;
            micNumber = number;
        }
    }
    ASSERT_FALSE(monitorNumber.empty()) << list.output;
    ASSERT_FALSE(micNumber.empty()) << list.output;

    struct Case {
        std::string device;
        std::string captured;
    };
    const std::string kMonitor = "Monitor of Null Output (skel.monitor)";
    for (const Case& c : {Case{micNumber, "Null Input (mic)"}, Case{monitorNumber, kMonitor}, Case{"skel", kMonitor},
                          Case{"mic", "Null Input (mic)"}}) {
        const RunResult r = live({"--device", c.device, "--exit-after", "0.3"});
        EXPECT_EQ(r.exitCode, 0) << c.device << ": " << r.output;
        EXPECT_TRUE(contains(r.output, "capturing " + c.captured)) << c.device << ": " << r.output;
    }
}

// Without --device, capture follows the default output when it changes
// (headphones plugged in), and comes back with it.
TEST_F(LiveCapture, FollowsTheDefaultOutput) {
    ASSERT_EQ(pulse
                  .client("pactl load-module module-null-sink sink_name=phones "
                          "sink_properties=device.description=Headphones")
                  .exitCode,
              0);
    Running run([&] { return live({"--exit-after", "30"}); });
    ASSERT_TRUE(soundComesThrough());
    pulse.client("pactl set-default-sink phones");
    EXPECT_TRUE(titleSays("skelmir live - Monitor of Headphones"));
    pulse.client("pactl set-default-sink skel");
    EXPECT_TRUE(titleSays("skelmir live - Monitor of Null Output"));
    quit();
    const RunResult& r = run.finish();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto phones = r.output.find("capturing Monitor of Headphones (phones.monitor)");
    ASSERT_NE(phones, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("capturing Monitor of Null Output (skel.monitor)", phones), std::string::npos) << r.output;
}

// The fallback for any setup: parec's raw sound through a pipe. The window
// shows it, and closes when the pipe does.
TEST_F(LiveCapture, ReadsRawSoundFromAPipe) {
    const std::string log = folder.file("frames.log"), stop = folder.file("stop");
    // parec records until the test touches `stop`.
    Running run([&] {
        return pulse.client("{ parec -d skel.monitor --latency-msec=10 & while [ ! -e " + quote(stop) +
                            " ]; do sleep 0.05; done; kill $!; } | " + env + " " + quote(SKELMIR_EXE) +
                            " live - --size 320x200 --settings " + quote(settings) + " --exit-after 30 --frame-log " +
                            quote(log));
    });
    ASSERT_TRUE(soundComesThrough());
    const std::int64_t started = nowNs();
    play(beat);
    const std::int64_t stopped = nowNs();
    std::ofstream{stop};
    const RunResult& r = run.finish();
    const double closing = static_cast<double>(nowNs() - stopped) / 1e9;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "standard input ended")) << r.output;
    EXPECT_LT(closing, 3.0) << "the window stayed after its input closed";
    const Spell playing = spell(readFrameLog(log), started + 200'000'000, stopped);
    EXPECT_GT(playing.lit, playing.frames / 2) << "lit in " << playing.lit << " of " << playing.frames << " frames";
}

// Float sound with a NaN and infinities in its first moments, through a
// pipe at about its own pace, with --auto-gain: the picture lights with
// the music after them (one NaN left the gain NaN, and the window dark, for
// the rest of the session), and standard error says what was dropped.
TEST_F(LiveCapture, SamplesThatAreNotNumbersAreSilence) {
    const std::string raw = folder.file("beat.f32"), log = folder.file("frames.log");
    std::vector<float> samples = beatLoop(44100, 2.0);
    for (float& s : samples) s *= 0.1f;  // quiet, for the gain to lift
    samples[1000] = std::numeric_limits<float>::quiet_NaN();
    samples[1001] = std::numeric_limits<float>::infinity();
    samples[3000] = -std::numeric_limits<float>::infinity();
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    // 40 pieces of 50 ms (2205 frames of 8 bytes), one every 50 ms.
    const RunResult r = runShell("for i in $(seq 0 39); do dd if=" + quote(raw) +
                                 " bs=17640 skip=$i count=1 status=none; sleep 0.05; done | " + env + " " +
                                 quote(SKELMIR_EXE) + " live - --format f32le --auto-gain --size 320x200 --settings " +
                                 quote(settings) + " --exit-after 30 --frame-log " + quote(log) + " 2>&1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "warning: standard input: 3 samples were not numbers (NaN or infinite) and were "
                                   "taken as silence"))
        << r.output;
    const auto frames = readFrameLog(log);
    ASSERT_GT(frames.size(), 60u) << r.output;
    // From half a second in to the last quarter of a second.
    const Spell after = spell(frames, frames.front().ns + 500'000'000, frames.back().ns - 250'000'000);
    EXPECT_GT(after.lit, after.frames / 2) << "lit in " << after.lit << " of " << after.frames << " frames";
}

// A listening socket that never answers stands for a hung server.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Each start-up error names the problem and exits at once; a server that
// never answers is given up on by the program's own 1.2 s deadline (the
// bound here only catches a hang, with room for a loaded machine).
TEST_F(LiveCapture, CannotStartSaysWhyAndGivesUp) {
    const std::string hung = folder.file("hung");
    SilentServer silent(hung);
    ASSERT_TRUE(silent.ok());
    const std::string display = "DISPLAY=" + xvfb.display() + " SDL_VIDEODRIVER=x11" + kNoLeakCheck;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string env;
        int exitCode;
        std::string message;
        std::string input = "/dev/null";  // standard input
    };
    const std::vector<Case> cases = {
        {"no server", {"live"}, display + " PULSE_SERVER=unix:" + folder.file("none"), 1, "cannot reach"},
        {"no server to list",
         {"live", "--list-devices"},
         display + " PULSE_SERVER=unix:" + folder.file("none"),
         1,
         "cannot reach"},
        {"hung server", {"live"}, display + " PULSE_SERVER=unix:" + hung, 1, "did not answer within 1.2 s"},
        {"no such device", {"live", "--device", "nosuch"}, env, 1, "no capture device named nosuch"},
        {"no such number", {"live", "--device", "4000"}, env, 1, "no capture device number 4000"},
        // Past 64 bits the number aborted the program; past 32 it captured
        // device 0.
        {"a number past 64 bits",
         {"live", "--device", "99999999999999999999999"},
         env,
         2,
         "--device 99999999999999999999999: a device's number is 0 to 4294967294"},
        {"a number past 32 bits", {"live", "--device", "4294967296"}, env, 2, "a device's number is 0 to 4294967294"},
        // A read error is a failure, not the end of the sound.
        {"a folder as standard input", {"live", "-"}, env, 1, "cannot read standard input: Is a directory",
         folder.path()},
        {"no such screen", {"live", "--display", "5"}, env, 1, "no display 5"},
        {"a file", {"live", beat}, env, 2, "skelmir play"},
        {"raw options without -", {"live", "--rate", "48000"}, env, 2, "with `-`"},
        {"device with -", {"live", "-", "--device", "mic"}, env, 2, "standard input"},
        {"bad format", {"live", "-", "--format", "u8"}, env, 2, "--format"},
        {"bad channels", {"live", "-", "--channels", "6"}, env, 2, "--channels"},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const RunResult r = runSkelmir(c.args, c.env + " <" + quote(c.input));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.name << ": " << r.output;
        EXPECT_LT(seconds, 4.0) << c.name;
    }
    // What to do next is part of the message.
    const RunResult r = runSkelmir({"live"}, display + " PULSE_SERVER=unix:" + folder.file("none"));
    EXPECT_TRUE(contains(r.output, "skelmir live -")) << r.output;
}

// The output unloaded and loaded again, then the whole server restarted:
// each time the window stays, its title and standard error say what
// happened, and the sound is taken up again when it returns.
TEST_F(LiveCapture, WaitsForALostDeviceOrServerAndTakesItUpAgain) {
    const std::string log = folder.file("frames.log");
    Running run([&] { return live({"--exit-after", "60", "--frame-log", log}); });
    ASSERT_TRUE(soundComesThrough());
    ASSERT_TRUE(titleSays("skelmir live - Monitor of Null Output"));

    const std::string sinkModule =
        pulse.client("pactl list short modules | awk '/module-null-sink/ {print $1}'").output;
    ASSERT_FALSE(sinkModule.empty());
    // Gone in the middle of the music: the picture goes dark, it does not
    // keep showing the last sound.
    playInBackground();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pulse.client("pactl unload-module " + sinkModule);
    EXPECT_TRUE(titleSays("Monitor of Null Output is gone"));
    const std::int64_t goneAt = nowNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::int64_t goneTo = nowNs();
    ASSERT_EQ(pulse.client("pactl load-module module-null-sink sink_name=skel").exitCode, 0);
    EXPECT_TRUE(titleSays("skelmir live - Monitor of Null Output"));
    ASSERT_TRUE(soundComesThrough());
    const std::int64_t reloadFrom = nowNs();
    play(beat);
    const std::int64_t reloadTo = nowNs();

    pulse.stop();
    EXPECT_TRUE(titleSays("the sound server is gone"));
    ASSERT_TRUE(pulse.start()) << pulse.log();
    EXPECT_TRUE(titleSays("skelmir live - Monitor of Null Output"));
    ASSERT_TRUE(soundComesThrough());
    const std::int64_t restartFrom = nowNs();
    play(beat);
    const std::int64_t restartTo = nowNs();

    quit();
    const RunResult& r = run.finish();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto frames = readFrameLog(log);
    const Spell gone = spell(frames, goneAt + 300'000'000, goneTo);
    EXPECT_GT(gone.frames, 20);
    EXPECT_EQ(gone.lit, 0) << "stale frames while the output was gone";
    for (const auto& [name, s] : {std::pair{"after the output returned", spell(frames, reloadFrom, reloadTo)},
                                  std::pair{"after the server returned", spell(frames, restartFrom, restartTo)}}) {
        EXPECT_GT(s.lit, s.frames / 2) << name << ": lit in " << s.lit << " of " << s.frames << " frames";
    }
    EXPECT_TRUE(contains(r.output, "skelmir: Monitor of Null Output is gone; waiting for it to come back")) << r.output;
    EXPECT_TRUE(contains(r.output, "skelmir: the sound server is gone; waiting for it to come back")) << r.output;
}

}  // namespace
