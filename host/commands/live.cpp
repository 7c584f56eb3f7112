// `skelmir live`: whatever the computer is playing, in a window. Sound comes
// from the sound server (by default the monitor of the default output) or
// from standard input; each frame analyses the newest samples with the same
// analysis as a render, so a song looks the same here as in its video.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/show_keys.h"
#include "host/commands/show_options.h"
#include "host/commands/window_options.h"
#include "host/engine/frame_loop.h"
#include "host/outputs/caption_sink.h"
#include "host/outputs/window_loop.h"
#include "host/session/plugin_session.h"
#include "host/sources/capture_source.h"
#include "host/sources/pulse_capture.h"

namespace skelmir::host {

namespace {

struct LiveOptions {
    std::string input;  // "-" for standard input
    std::string device;
    bool listDevices = false;
    std::string size = defaults::kVideoSize;
    std::string drawSize;
    bool fullscreen = false;
    // runLive passes an unset display to the window as -1.
    std::optional<int> display;  // unset: wherever the window system puts it
    std::string settings;
    std::string plugin;
    std::optional<double> decay;
    std::optional<std::int64_t> seed;
    LookOptions looks;
    bool autoGain = false;
    int rate = defaults::kRawRate;
    int channels = defaults::kRawChannels;
    std::string format = "s16le";
    LiveTesting testing;
    std::string frameLog;  // hidden: when each frame was shown, and its loudest bin
};

OptionTable<LiveOptions> liveTable() {
    using O = LiveOptions;
    using namespace rows;
    OptionTable<O> table = {
        text(&O::input, "INPUT", "`-`: read raw sound from standard input"),
        text(&O::device, "--device", "Capture device: a NAME or NUMBER from --list-devices"),
        flag(&O::listDevices, "--list-devices", "List the capture devices, monitors marked, and exit"),
        size(&O::size, "--size", "Window size", defaults::kVideoSize),
        drawSize(&O::drawSize),
        flag(&O::fullscreen, "--fullscreen", "Start in full screen"),
        number(&O::display, limits::kDisplay, "Screen to open on, numbered from 0"),
        text(&O::settings, "--settings", kSettingsHelp),
        text(&O::plugin, "--plugin", kPluginHelp),
        number(&O::decay, limits::kDecay, kDecayHelp),
        number(&O::seed, limits::kSeed, "Seed of the plug-in's random draws and of the order of the designs"),
        flag(&O::autoGain, "--auto-gain", "Follow the sound's level, so that a low volume still draws"),
        number(&O::rate, limits::kRate, "With `-`: samples a second"),
        number(&O::channels, limits::kChannels, "With `-`: channels"),
        named(&O::format, "--format", rawEncodingNames(), "With `-`: the samples' encoding"),
        text(&O::frameLog, "--frame-log", "").hidden(),
    };
    // These rows write into the nested looks and testing structs, so their values arrive in the
    // same LiveOptions as the rest.
    appendLookOptions(table, &O::looks);
    appendLiveTesting(table, &O::testing);
    return table;
}

int listDevices() {
    const std::vector<CaptureDevice> devices = listCaptureDevices();
    if (devices.empty()) {
        std::printf("The sound server has no capture devices.\n");
        return 0;
    }
    // Starts at the length of the heading NAME, so that the column fits it even when every name is
    // shorter.
    std::size_t nameWidth = 4;
    for (const auto& d : devices) nameWidth = std::max(nameWidth, d.name.size());
    std::printf("Capture devices (skelmir live --device NAME or --device NUMBER):\n");
    std::printf("%6s  %-*s  %-16s  %s\n", "NUMBER", static_cast<int>(nameWidth), "NAME", "KIND", "DESCRIPTION");
    for (const auto& d : devices) {
        // byDefault is looked at for monitors only; every other device is listed as plain input.
        const char* kind = d.monitor ? (d.byDefault ? "monitor, default" : "monitor") : "input";
        std::printf("%6u  %-*s  %-16s  %s (%d Hz, %d ch)\n", d.index, static_cast<int>(nameWidth), d.name.c_str(), kind,
                    d.description.c_str(), d.rate, d.channels);
    }
    std::printf(
        "A monitor carries what its output plays; without --device, skelmir live follows the default "
        "output's.\n");
    return 0;
}

// Refuses combinations that the table's rows, each about one option, do not rule out. Once it
// returns, input is either empty, for the sound server, or `-`, and captureSetup relies on there
// being just these two.
void checkOptions(const LiveOptions& o, const GivenOptions& given) {
    if (!o.input.empty() && o.input != "-") {
        throw usageError("skelmir live reads the sound server, or standard input given as `-`, not " + o.input +
                         "; to show a file, use skelmir play");
    }
    if (o.input == "-" && (!o.device.empty() || o.listDevices)) {
        throw usageError("--device and --list-devices are for the sound server, not standard input (`-`)");
    }
    deviceNumber(o.device);  // a number too large is a usage error before the server is asked
    // The fields hold defaults from the start, so their values cannot tell whether an option was
    // typed. Asking `given` catches even a --rate that repeats the default.
    const bool rawOptions = given.given("--rate") || given.given("--channels") || given.given("--format");
    if (o.input.empty() && rawOptions) {
        throw usageError("--rate, --channels and --format describe standard input: use them with `-`");
    }
}

CaptureSetup captureSetup(const LiveOptions& o) {
    CaptureSetup setup;
    setup.fromStdin = o.input == "-";
    // Filled for the sound server too, but there checkOptions has made sure that these are the
    // defaults.
    setup.raw.rate = o.rate;
    setup.raw.channels = o.channels;
    setup.raw.encoding = parseRawEncoding(o.format);
    setup.device = o.device;
    setup.autoGain = o.autoGain;
    return setup;
}

// A problem takes the device's place in the title, and the device's name returns with the first
// state that has no problem.
std::string titleOf(const CaptureState& state) {
    return "skelmir live - " + (state.problem.empty() ? state.device : state.problem);
}

// Serves both the first state and every later change. The order matters: an end is silent even if
// it carries a problem, and a problem hides the capture note.
void report(const CaptureState& state) {
    if (state.ended) return;  // said once, by the frame loop's end
    if (!state.problem.empty()) {
        error(state.problem);
    } else if (!state.source.empty()) {
        note("capturing " + state.device + " (" + state.source + ")");
    } else {
        note("capturing " + state.device);
    }
}

// The loudest spectrum byte of a frame: 0 for silence.
int loudestBin(const AudioFrame& frame) {
    int level = 0;
    // The braces turn the byte into an int, since std::max needs both arguments of one type.
    for (const auto& channel : frame.spectrum) level = std::max(level, int{*std::max_element(channel, channel + 255)});
    return level;
}

// Each frame as it is shown, a line a frame, for scripts that watch it:
// the monotonic time in nanoseconds and the frame's loudest bin.
class FrameLog {
public:
    // With an empty path file_ stays null, which makes add do nothing, and runLive can call it on
    // every frame without asking. The deleter has to be named here because it is a plain function
    // pointer; unique_ptr does not call it on null.
    explicit FrameLog(const std::string& path) : file_(nullptr, &std::fclose) {
        if (path.empty()) return;
        checkOutputPath(path);
        file_.reset(std::fopen(path.c_str(), "w"));
        if (!file_) throw HostError("cannot write " + path);
        // Line buffering hands each frame's line on as soon as it is complete, where a full buffer
        // would hold many back from a watching script. It must be set before the first write.
        std::setvbuf(file_.get(), nullptr, _IOLBF, 0);
    }
    void add(const AudioFrame& frame) {
        if (!file_) return;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The seconds are widened before the multiplication, so that the product is computed in
        // long long: 12 s and 345 ns give 12000000345.
        std::fprintf(file_.get(), "%lld %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                     loudestBin(frame));
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

int runLive(const LiveOptions& options, const GivenOptions& given) {
    checkOptions(options, given);
    // Returns before the size is parsed or the plug-in loaded, as the list needs neither.
    if (options.listDevices) return listDevices();
    const Size size = parseSize(options.size);
    const Size draw = chooseDrawSize(options.drawSize, size);
    const CaptureSetup setup = captureSetup(options);
    // The plug-in's seed is derived once and shared by the session and the show's plug-ins, while
    // the show's own setup below takes the option as it was given.
    const std::optional<std::uint32_t> seed = pluginSeed(options.seed);
    PluginSession session(options.plugin, seed);
    const ShowDesign start = loadStartingDesign(session, options.settings, options.looks);
    // The outputs once the inputs are known, so that neither replaces one.
    checkScreenshot(options.testing);
    FrameLog frameLog(options.frameLog);
    ShowPlugins plugins(session, seed);
    DesignShow show(showSetup(options.looks, start, true, FramePacer::kFramesPerSecond, options.decay, options.seed),
                    plugins.a(), plugins.b());

    // The sound first: what cannot be captured is reported before any
    // window opens.
    CaptureSource capture(setup);
    // Declared before the window and so destroyed after it, as locals go in reverse order.
    const SdlShutdown sdl;
    SdlWindow window(titleOf(capture.state()), size, draw, options.fullscreen, options.display.value_or(-1));
    // The first state is reported by hand: the handler is set only afterwards and hears of later
    // changes.
    report(capture.state());
    capture.onChange([&](const CaptureState& state) {
        report(state);
        window.setTitle(titleOf(state));
    });
    note("F full screen, Esc quits, H or ? lists the keys");

    // Needs the capture to be open already, as the sample rate is read from it.
    FrameEngine engine(show, capture.sampleRate(), draw);
    WindowSink sink(window, engine.framePixels());
    // Wraps the window's sink. The frame loop is given captions in place of sink, so frames pass
    // through it on their way to the window.
    CaptionSink captions(sink, draw, FramePacer::kFramesPerSecond);
    if (options.looks.showNames) show.onChange([&](const ShowDesign& d) { captions.show(d.name, defaults::kNameSeconds); });
    // The key handler gets a function that flips the capture's gain setting and returns the new
    // state, read back from the capture itself.
    ShowKeys keys(show, captions, session.pluginPath(), [&] {
        capture.setAutoGain(!capture.autoGain());
        return capture.autoGain();
    }, true);
    WindowControl control(window, options.testing.exitAfter);
    control.onKey([&](WindowEvent event) { keys.handle(event); });
    // The log takes the audio the engine used last, and does so before the keys do their work for
    // the frame.
    control.everyFrame([&] {
        frameLog.add(engine.lastAudio());
        keys.everyFrame();
    });
    // Holds control until the show is over. The objects above are locals that refer to one
    // another, so all of them must stay in this scope for as long as it runs.
    runFrameLoop(capture, engine, captions, control);
    // Has to come before the function returns, because the window it reads is destroyed then.
    saveScreenshot(window, options.testing);
    return 0;
}

}  // namespace

void addLiveCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<LiveOptions>();
    auto* cmd = app.add_subcommand("live", "Show whatever the computer is playing, in a window");
    cmd->footer(
        "Without INPUT, skelmir live captures the monitor of the default output through the sound server "
        "(PulseAudio, or PipeWire's PulseAudio server). With `-` it reads raw sound from standard input, e.g.\n"
        "  parec -d @DEFAULT_MONITOR@ --latency-msec=10 | skelmir live -\n"
        "  pw-record -P '{ stream.capture.sink=true }' --latency 10ms --rate 44100 --channels 2 --format s16 - | "
        "skelmir live -\n"
        "Keys in the window:\n  Space        hold the design\n" + std::string(kShowKeysHelp));
    // Besides filling the options, this returns the record of which were typed. relateLookOptions
    // needs it, and so it can come only after the rows are added.
    std::shared_ptr<GivenOptions> given = addOptions(*cmd, liveTable(), *options);
    relateLookOptions(*given);
    // Both pointers are captured by value, since this function has returned by the time the
    // command runs and checkOptions asks what was given.
    cmd->callback([&action, options, given] { action = [options, given] { return runLive(*options, *given); }; });
}

}  // namespace skelmir::host
