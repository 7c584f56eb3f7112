// `skelmir live`: whatever the computer is playing, in a window. Sound comes
// from the sound server (by default the monitor of the default output) or
// from standard input; each frame analyses the newest samples with the same
// analysis as a render, so a song looks the same here as in its video.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "host/analysis/auto_gain.h"
#include "host/analysis/live_analysis.h"
#include "host/sources/capture_ring.h"
#include "host/sources/pulse_capture.h"
#include "host/analysis/sample_history.h"
#include "host/sources/stdin_capture.h"
#include "host/commands/command.h"
#include "host/commands/options.h"
#include "host/base/host_error.h"
#include "host/outputs/frame_pacer.h"
#include "host/outputs/live_testing.h"
#include "host/outputs/sdl_window.h"
#include "host/session/plugin_session.h"
#include "host/picture/frame_fade.h"

namespace skelmir::host {

namespace {

// Newer samples than this are kept for the window; it only needs the last
// analysis window, so this rides out a frame that comes very late.
constexpr double kRingSeconds = 0.5;
// No samples for this long: the device has stopped sending (an idle output
// under PipeWire, a paused pipe, a lost device) and the picture goes dark
// rather than showing the last sound again and again.
constexpr auto kQuietAfter = std::chrono::milliseconds(250);

struct LiveOptions {
    std::string input;  // "-" for standard input
    std::string device;
    bool listDevices = false;
    std::string size = defaults::kVideoSize;
    bool fullscreen = false;
    int display = -1;
    std::string settings;
    std::string plugin;
    double decay = defaults::kDecay;
    bool autoGain = false;
    int rate = defaults::kRawRate;
    int channels = defaults::kRawChannels;
    std::string format = "s16le";
    LiveTesting testing;
    std::string frameLog;  // hidden: when each frame was shown, and its loudest bin
};

int listDevices() {
    const std::vector<CaptureDevice> devices = listCaptureDevices();
    if (devices.empty()) {
        std::printf("The sound server has no capture devices.\n");
        return 0;
    }
    std::size_t nameWidth = 4;
    for (const auto& d : devices) nameWidth = std::max(nameWidth, d.name.size());
    std::printf("Capture devices (skelmir live --device NAME or --device NUMBER):\n");
    std::printf("%6s  %-*s  %-16s  %s\n", "NUMBER", static_cast<int>(nameWidth), "NAME", "KIND", "DESCRIPTION");
    for (const auto& d : devices) {
        const char* kind = d.monitor ? (d.byDefault ? "monitor, default" : "monitor") : "input";
        std::printf("%6u  %-*s  %-16s  %s (%d Hz, %d ch)\n", d.index, static_cast<int>(nameWidth), d.name.c_str(), kind,
                    d.description.c_str(), d.rate, d.channels);
    }
    std::printf(
        "A monitor carries what its output plays; without --device, skelmir live follows the default "
        "output's.\n");
    return 0;
}

void checkOptions(const LiveOptions& o, bool rawOptions) {
    if (!o.input.empty() && o.input != "-") {
        throw usageError("skelmir live reads the sound server, or standard input given as `-`, not " + o.input +
                         "; to show a file, use skelmir play");
    }
    if (o.input == "-" && (!o.device.empty() || o.listDevices)) {
        throw usageError("--device and --list-devices are for the sound server, not standard input (`-`)");
    }
    if (o.input.empty() && rawOptions) {
        throw usageError("--rate, --channels and --format describe standard input: use them with `-`");
    }
}

// The loudest spectrum byte of a frame: 0 for silence.
int loudestBin(const AudioFrame& frame) {
    int level = 0;
    for (const auto& channel : frame.spectrum) level = std::max(level, int{*std::max_element(channel, channel + 255)});
    return level;
}

std::int64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string titleOf(const CaptureState& state) {
    return "skelmir live - " + (state.problem.empty() ? state.device : state.problem);
}

void report(const CaptureState& state) {
    if (!state.problem.empty()) {
        std::fprintf(stderr, "skelmir: %s\n", state.problem.c_str());
    } else if (!state.source.empty()) {
        std::fprintf(stderr, "skelmir: capturing %s (%s)\n", state.device.c_str(), state.source.c_str());
    } else {
        std::fprintf(stderr, "skelmir: capturing %s\n", state.device.c_str());
    }
}

int runLive(const LiveOptions& options, bool rawOptions) {
    checkOptions(options, rawOptions);
    if (options.listDevices) return listDevices();
    const Size size = parseSize(options.size);
    checkRange(limits::kDecay, options.decay);
    checkScreenshot(options.testing);
    RawFormat raw;
    raw.rate = options.rate;
    raw.channels = options.channels;
    raw.encoding = parseRawEncoding(options.format);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> frameLog(nullptr, &std::fclose);
    if (!options.frameLog.empty()) {
        frameLog.reset(std::fopen(options.frameLog.c_str(), "w"));
        if (!frameLog) throw HostError("cannot write " + options.frameLog);
        // A line a frame as it happens, for scripts that watch it.
        std::setvbuf(frameLog.get(), nullptr, _IOLBF, 0);
    }

    PluginSession session(options.plugin);
    session.loadSettings(options.settings, false);

    // The sound first: what cannot be captured is reported before any
    // window opens.
    const bool fromStdin = options.input == "-";
    const int ringRate = fromStdin ? raw.rate : limits::kRate.max;
    CaptureRing ring(static_cast<std::int64_t>(kRingSeconds * ringRate));
    std::optional<PulseCapture> pulse;
    std::optional<StdinCapture> pipe;
    if (fromStdin) {
        pipe.emplace(raw, ring);
    } else {
        pulse.emplace(options.device, ring);
    }
    const int rate = fromStdin ? raw.rate : pulse->sampleRate();

    const SdlShutdown sdl;
    CaptureState state = ring.state();
    SdlWindow window(titleOf(state), size.width, size.height, options.fullscreen, options.display);
    report(state);
    std::fprintf(stderr, "skelmir: F full screen, Esc quits\n");

    LiveAnalysis analysis(rate);
    std::optional<AutoGain> gain;
    if (options.autoGain) gain.emplace(rate);
    SampleHistory history;
    std::vector<float> fresh;
    std::int64_t cursor = 0;

    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    std::vector<std::uint32_t> pixels(count, 0);
    AudioFrame frame;
    bool quit = false;
    const Deadline exitAt(options.testing.exitAfter);
    FramePacer pacer;
    while (!quit) {
        for (WindowEvent event; (event = window.nextEvent(0)) != WindowEvent::None;) {
            if (event == WindowEvent::Quit) quit = true;
            if (event == WindowEvent::Fullscreen) window.toggleFullscreen();
            if (event == WindowEvent::Redraw) window.present();
        }

        fresh.clear();
        const std::int64_t got = ring.takeSince(cursor, fresh);
        if (gain) gain->apply(fresh.data(), got);
        history.append(fresh.data(), got);
        history.dropBefore(history.end() - 2 * analysis.reach());
        // The newest samples fill the window; with none coming, a silent one.
        const bool flowing = ring.written() > 0 && CaptureRing::Clock::now() - ring.lastWrite() < kQuietAfter;
        analysis.frameAt(history, history.end() + (flowing ? -analysis.reach() : analysis.reach()), frame);
        fadeFrame(pixels.data(), count, options.decay);
        session.render(pixels.data(), size.width, size.height, size.width, frame);
        window.show(pixels.data());
        if (frameLog) {
            std::fprintf(frameLog.get(), "%lld %d\n", static_cast<long long>(monotonicNs()), loudestBin(frame));
        }

        const CaptureState now = ring.state();
        if (now.version != state.version) {
            if (now.ended && !state.ended) {
                std::fprintf(stderr, "skelmir: standard input ended\n");
                quit = true;
            } else {
                report(now);
                window.setTitle(titleOf(now));
            }
            state = now;
        }
        if (exitAt.passed()) quit = true;

        pacer.wait();
    }
    if (!options.testing.screenshot.empty()) window.saveScreenshot(options.testing.screenshot);
    return 0;
}

}  // namespace

void addLiveCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<LiveOptions>();
    LiveOptions& o = *options;
    auto* cmd = app.add_subcommand("live", "Show whatever the computer is playing, in a window");
    cmd->footer(
        "Without INPUT, skelmir live captures the monitor of the default output through the sound server "
        "(PulseAudio, or PipeWire's PulseAudio server). With `-` it reads raw sound from standard input, e.g.\n"
        "  parec -d @DEFAULT_MONITOR@ --latency-msec=10 | skelmir live -\n"
        "  pw-record -P '{ stream.capture.sink=true }' --latency 10ms --rate 44100 --channels 2 --format s16 - | "
        "skelmir live -");
    cmd->add_option("INPUT", o.input, "`-`: read raw sound from standard input");
    cmd->add_option("--device", o.device, "Capture device: a NAME or NUMBER from --list-devices");
    cmd->add_flag("--list-devices", o.listDevices, "List the capture devices, monitors marked, and exit");
    cmd->add_option("--size", o.size, "Picture size WIDTHxHEIGHT")->capture_default_str();
    cmd->add_flag("--fullscreen", o.fullscreen, "Start in full screen");
    addNumber(*cmd, limits::kDisplay, o.display, "Screen to open on, numbered from 0")->default_str("");
    addSettingsOption(*cmd, o.settings);
    addPluginOption(*cmd, o.plugin);
    addNumber(*cmd, limits::kDecay, o.decay, "Brightness kept from frame to frame (0 clears to black)");
    cmd->add_flag("--auto-gain", o.autoGain, "Follow the sound's level, so that a low volume still draws");
    CLI::Option* rate = addNumber(*cmd, limits::kRate, o.rate, "With `-`: samples a second");
    CLI::Option* channels = addNumber(*cmd, limits::kChannels, o.channels, "With `-`: channels");
    CLI::Option* format =
        cmd->add_option("--format", o.format, "With `-`: s16le, s32le or f32le")->capture_default_str();
    addLiveTestingOptions(*cmd, o.testing);
    cmd->add_option("--frame-log", o.frameLog)->group("");
    cmd->callback([&action, options, rate, channels, format] {
        const bool rawOptions = rate->count() + channels->count() + format->count() > 0;
        action = [options, rawOptions] { return runLive(*options, rawOptions); };
    });
}

}  // namespace skelmir::host
