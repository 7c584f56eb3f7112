// `skelmir play`: a track in a window with its music playing. The sound
// device sets the pace: each frame shows the analysis centred on the sample
// being heard, whatever the frame rate turns out to be.
#include <memory>

#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/window_options.h"
#include "host/engine/frame_loop.h"
#include "host/outputs/window_loop.h"
#include "host/session/plugin_session.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/playback.h"

namespace skelmir::host {

namespace {

struct PlayOptions {
    std::string input;
    std::string size = defaults::kVideoSize;
    std::string drawSize;
    bool fullscreen = false;
    std::string settings;
    std::string plugin;
    double decay = defaults::kDecay;
    LiveTesting testing;
};

OptionTable<PlayOptions> playTable() {
    using O = PlayOptions;
    using namespace rows;
    OptionTable<O> table = {
        text(&O::input, "INPUT", "Audio file").mustBeGiven(),
        size(&O::size, "--size", "Window size", defaults::kVideoSize),
        drawSize(&O::drawSize),
        flag(&O::fullscreen, "--fullscreen", "Start in full screen"),
        text(&O::settings, "--settings", kSettingsHelp),
        text(&O::plugin, "--plugin", kPluginHelp),
        number(&O::decay, limits::kDecay, "Brightness kept from frame to frame (0 clears to black)"),
    };
    appendLiveTesting(table, &O::testing);
    return table;
}

int runPlay(const PlayOptions& options) {
    const Size size = parseSize(options.size);
    const Size draw = chooseDrawSize(options.drawSize, size);
    AudioDecoder decoder(options.input);
    noteInput(options.input);
    PluginSession session(options.plugin);
    session.loadSettings(options.settings);
    checkScreenshot(options.testing);  // once the inputs are known

    const SdlShutdown sdl;
    Playback playback(decoder);
    SdlWindow window("skelmir - " + baseName(options.input), size, draw, options.fullscreen);
    FrameEngine engine(session.plugin(), playback.sampleRate(), draw, options.decay);
    WindowSink sink(window, engine.framePixels());
    WindowControl control(window, options.testing.exitAfter, [&](bool paused) { playback.setPaused(paused); });
    note("playing " + options.input + " (Space pauses, F full screen, Esc quits)");
    playback.setPaused(false);
    runFrameLoop(playback, engine, sink, control);
    playback.setPaused(true);
    if (const std::string bad = decoder.nonFiniteWarning(); !bad.empty()) warn(bad);
    saveScreenshot(window, options.testing);
    return 0;
}

}  // namespace

void addPlayCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<PlayOptions>();
    auto* cmd = app.add_subcommand("play", "Play music in a window with the visuals");
    addOptions(*cmd, playTable(), *options);
    cmd->callback([&action, options] { action = [options] { return runPlay(*options); }; });
}

}  // namespace skelmir::host
