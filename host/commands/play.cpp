// `skelmir play`: a track in a window with its music playing. The sound
// device sets the pace: each frame shows the analysis centred on the sample
// being heard, whatever the frame rate turns out to be.
#include <memory>

#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/show_keys.h"
#include "host/commands/show_options.h"
#include "host/commands/window_options.h"
#include "host/engine/frame_loop.h"
#include "host/outputs/caption_sink.h"
#include "host/outputs/window_loop.h"
#include "host/session/plugin_session.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/playback.h"

namespace skelmir::host {

namespace {

// Filled in by CLI11 through references to the fields, and read by runPlay once parsing is over.
// An empty optional means that the option was not given.
struct PlayOptions {
    std::string input;
    std::string size = defaults::kVideoSize;
    std::string drawSize;
    bool fullscreen = false;
    std::string settings;
    std::string plugin;
    std::optional<double> decay;
    std::optional<std::int64_t> seed;
    LookOptions looks;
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
        number(&O::decay, limits::kDecay, kDecayHelp),
        number(&O::seed, limits::kSeed, "Seed of the plug-in's random draws and of the order of the designs"),
    };
    appendLookOptions(table, &O::looks);
    appendLiveTesting(table, &O::testing);
    return table;
}

int runPlay(const PlayOptions& options) {
    // The sizes are parsed first, so that a mistyped one is refused before the track is opened or
    // the plug-in loaded.
    const Size size = parseSize(options.size);
    const Size draw = chooseDrawSize(options.drawSize, size);
    AudioDecoder decoder(options.input);
    noteInput(options.input);
    // Computed once and handed to both the session and ShowPlugins, so that they get the same
    // seed.
    const std::optional<std::uint32_t> seed = pluginSeed(options.seed);
    PluginSession session(options.plugin, seed);
    const ShowDesign start = loadStartingDesign(session, options.settings, options.looks);
    checkScreenshot(options.testing);  // once the inputs are known
    ShowPlugins plugins(session, seed);
    DesignShow show(showSetup(options.looks, start, true, FramePacer::kFramesPerSecond, options.decay, options.seed),
                    plugins.a(), plugins.b());

    // Declared before the playback and the window because locals are destroyed in reverse order:
    // its destructor runs after theirs.
    const SdlShutdown sdl;
    Playback playback(decoder);
    SdlWindow window("skelmir - " + baseName(options.input), size, draw, options.fullscreen);
    FrameEngine engine(show, playback.sampleRate(), draw);
    // Frames pass from the loop to `captions`, from there to `sink`, and on to the window. The
    // loop must be given `captions`, not `sink`, or the names would not be drawn.
    WindowSink sink(window, engine.framePixels());
    CaptionSink captions(sink, draw, FramePacer::kFramesPerSecond);
    if (options.looks.showNames) show.onChange([&](const ShowDesign& d) { captions.show(d.name, defaults::kNameSeconds); });
    ShowKeys keys(show, captions, session.pluginPath(), {}, false);
    // Pausing reaches the sound through this callback; the keys and the per-frame work are hooked
    // on below.
    WindowControl control(window, options.testing.exitAfter, [&](bool paused) { playback.setPaused(paused); });
    control.onKey([&](WindowEvent event) { keys.handle(event); });
    control.everyFrame([&] { keys.everyFrame(); });
    note("playing " + options.input + " (Space pauses, F full screen, Esc quits, H or ? lists the keys)");
    // The sound is let go only when the window, engine and keys are in place, so that setting them
    // up uses up none of the track.
    playback.setPaused(false);
    runFrameLoop(playback, engine, captions, control);
    // Silences the device before the closing work, whatever ended the loop short of an exception.
    playback.setPaused(true);
    if (const std::string bad = decoder.nonFiniteWarning(); !bad.empty()) warn(bad);
    // Needs the window, which lives until this function returns.
    saveScreenshot(window, options.testing);
    return 0;
}

}  // namespace

void addPlayCommand(CLI::App& app, Action& action) {
    // Shared because the parser writes to it after this function has returned; the callback's copy
    // keeps it alive until then.
    auto options = std::make_shared<PlayOptions>();
    auto* cmd = app.add_subcommand("play", "Play music in a window with the visuals");
    cmd->footer(std::string("Keys in the window:\n  Space        pause\n") + kShowKeysHelp);
    relateLookOptions(*addOptions(*cmd, playTable(), *options));
    // Parsing only stores the action. It runs after app.parse has returned and --quiet, where a
    // command has it, has been applied, so its errors are not caught as parse errors.
    cmd->callback([&action, options] { action = [options] { return runPlay(*options); }; });
}

}  // namespace skelmir::host
