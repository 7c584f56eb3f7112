// skelmir: renders music to video with the Skelmir plug-in, which it loads
// the way a player does.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "host/analysis_report.h"
#include "host/frame_fade.h"
#include "host/host_error.h"
#include "host/live_view.h"
#include "host/render_job.h"

using namespace skelmir::host;

// Binds the options of each subcommand to variables in main, parses, then runs the one action that
// was chosen. A subcommand's callback only stores a lambda in action; the work starts after parse
// has returned, so its errors reach the second try block and not the parser's handlers. The
// lambdas hold references to main's locals, so action must not be kept beyond main. A new
// subcommand needs its options declared at this level, not in an inner block, and a callback that
// sets action.
int main(int argc, char** argv) {
    CLI::App app{"skelmir: fractal visuals for music, drawn by the Skelmir plug-in (Skelmir.svp)"};
    // The two literals are joined at compile time, so SKELMIR_VERSION must expand to a quoted
    // string.
    app.set_version_flag("--version", "skelmir " SKELMIR_VERSION);
    // Exactly one subcommand must be given; none at all is a parse error and ends in kExitUsage.
    app.require_subcommand(1);
    // An option that a subcommand does not know is not handed up to the main command, so --version
    // has to stand before the subcommand.
    app.fallthrough(false);

    std::function<int()> action;

    // render
    RenderOptions render;
    auto* renderCmd = app.add_subcommand("render", "Render music to a video, a PNG frame or PNG frames");
    renderCmd->add_option("INPUT", render.inputs, "Audio file(s): WAV, FLAC, Ogg Vorbis, Opus, MP3")->required();
    // The text is only stored here; no ending is looked at before runRender gets it, so this list
    // must be kept in step with what runRender accepts.
    renderCmd->add_option("-o,--output", render.output,
                          "OUTPUT: .mp4 (H.264 + AAC), .webm (VP9 + Opus), .y4m (YUV4MPEG2 yuv420p, no sound), "
                          ".png (one frame, see --at), "
                          "or a folder ending in / (numbered PNG frames); with several INPUTs a folder")
        ->required();
    // capture_default_str shows in --help the value the field holds at this moment, so the default
    // is changed in the options struct and not here. Options without it describe their default in
    // words, which must be edited by hand.
    renderCmd->add_option("--size", render.size, "Picture size WIDTHxHEIGHT")->capture_default_str();
    renderCmd->add_option("--fps", render.fps, "Frames a second")->capture_default_str();
    renderCmd->add_option("--settings", render.settings, "Settings file (default: $XDG_CONFIG_HOME/skelmir/Skelmir.ini)");
    renderCmd->add_option("--plugin", render.plugin, "Plug-in file (default: Skelmir.svp next to skelmir or in ../lib/skelmir)");
    renderCmd->add_option("--start", render.start, "Start this many seconds into the track")->capture_default_str();
    renderCmd->add_option("--duration", render.duration, "Render this many seconds (default: to the end)");
    renderCmd->add_option("--decay", render.decay,
                          "Brightness a pixel keeps from one frame to the next, 0 to 1 (0 clears to black)")
        ->capture_default_str();
    renderCmd->add_option("--at", render.at, ".png: time of the frame in seconds (default: the middle)");
    renderCmd->add_option("-j,--jobs", render.jobs, "Several INPUTs: tracks rendered at once")->capture_default_str();
    renderCmd->add_option("--format", render.format, "Several INPUTs: mp4 or webm")->capture_default_str();
    renderCmd->add_flag("-q,--quiet", render.quiet, "Print nothing but errors");
    // The inner lambda outlives this callback, but what it refers to is render in main, not
    // something local to the callback.
    renderCmd->callback([&] { action = [&] { return runRender(render); }; });

    // play
    PlayOptions play;
    auto* playCmd = app.add_subcommand("play", "Play music in a window with the visuals");
    playCmd->add_option("INPUT", play.input, "Audio file")->required();
    playCmd->add_option("--size", play.size, "Window size WIDTHxHEIGHT")->capture_default_str();
    playCmd->add_flag("--fullscreen", play.fullscreen, "Start in full screen");
    playCmd->add_option("--settings", play.settings, "Settings file");
    playCmd->add_option("--plugin", play.plugin, "Plug-in file");
    playCmd->add_option("--decay", play.decay, "Brightness kept from frame to frame, 0 to 1")->capture_default_str();
    // For tests and scripts, left out of --help.
    playCmd->add_option("--exit-after", play.testing.exitAfter)->group("");
    playCmd->add_option("--screenshot", play.testing.screenshot)->group("");
    playCmd->callback([&] { action = [&] { return runPlay(play); }; });

    // shape
    ShapeOptions shape;
    auto* shapeCmd = app.add_subcommand("shape", "Draw the shape of a recipe (the test view) for designing shapes");
    shapeCmd->add_option("--settings", shape.settings, "Settings file (default: $XDG_CONFIG_HOME/skelmir/Skelmir.ini); never changed");
    shapeCmd->add_option("--recipe", shape.recipe, "Recipe to show, up to nine digits (default: the file's TESTSET)");
    shapeCmd->add_option("--size", shape.size, "Picture size WIDTHxHEIGHT")->capture_default_str();
    shapeCmd->add_option("--plugin", shape.plugin, "Plug-in file");
    auto* shapeOut = shapeCmd->add_option("-o,--output", shape.output, "PNG file to write");
    auto* shapeWatch = shapeCmd->add_flag("--watch", shape.watch, "Show in a window, redrawn when the settings file changes");
    // The exclusion works both ways: -o together with --watch is a parse error. Giving neither
    // passes the parser and goes to runShape.
    shapeOut->excludes(shapeWatch);
    // Kept apart from shape because only runShapeWatch takes it.
    LiveTesting shapeTesting;
    // Without --watch these two are refused as usage errors, since a still picture would ignore
    // them.
    shapeCmd->add_option("--exit-after", shapeTesting.exitAfter)->group("")->needs(shapeWatch);
    shapeCmd->add_option("--screenshot", shapeTesting.screenshot)->group("")->needs(shapeWatch);
    shapeCmd->callback([&] {
        action = [&] {
            // The flag is read when action runs, after parsing has filled it; read while the
            // options are being declared, it would still have its initial value.
            if (shape.watch) return runShapeWatch(shape, shapeTesting);
            return runShape(shape);
        };
    });

    // settings
    std::string settingsPath, settingsPlugin;
    bool force = false;
    auto* settingsCmd = app.add_subcommand("settings", "Write a settings file holding every key with its default");
    settingsCmd->add_option("FILE", settingsPath, "Settings file to write")->required();
    settingsCmd->add_flag("-f,--force", force, "Overwrite an existing file");
    settingsCmd->add_option("--plugin", settingsPlugin, "Plug-in file");
    settingsCmd->callback([&] { action = [&] { return runSettings(settingsPath, force, settingsPlugin); }; });

    // analyze
    AnalyzeOptions analyze;
    auto* analyzeCmd = app.add_subcommand("analyze", "Show what the plug-in will see of a track, band by band");
    analyzeCmd->add_option("INPUT", analyze.input, "Audio file")->required();
    analyzeCmd->add_option("--fps", analyze.fps, "Frames a second")->capture_default_str();
    // At 60 fps a minute of music is 3600 records, or 5,544,000 bytes.
    analyzeCmd->add_option("--dump", analyze.dump, "Write the AudioFrame records (1540 bytes each, one per frame)");
    analyzeCmd->callback([&] { action = [&] { return runAnalyze(analyze); }; });

    // demo
    DemoOptions demo;
    // 20 seconds at 60 fps are 1200 frames. Size and rate have no option here, so this text has to
    // follow what runDemo does.
    auto* demoCmd = app.add_subcommand("demo", "Render a 20-second piece made in code, 1280x720 at 60 fps");
    demoCmd->add_option("-o,--output", demo.output, "Video to write")->capture_default_str();
    demoCmd->add_option("--settings", demo.settings, "Settings file");
    demoCmd->add_option("--plugin", demo.plugin, "Plug-in file");
    demoCmd->add_option("--wav", demo.wav, "Write the piece's music to this WAV file instead of rendering");
    demoCmd->add_flag("-q,--quiet", demo.quiet, "Print nothing but errors");
    demoCmd->callback([&] { action = [&] { return runDemo(demo); }; });

    try {
        // Runs the chosen subcommand's callback before it returns, so action is set by then.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help and version arrive as exceptions although they are successes; exit prints the text
        // and returns 0. Their types derive from ParseError, so these handlers must stay above
        // that one, or --help would end with kExitUsage.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; its own code, which differs by kind of error, is
        // dropped so that usage errors share one exit status.
        app.exit(e);
        return kExitUsage;
    }
    try {
        // Calling an empty std::function would throw, hence the test first.
        return action ? action() : kExitUsage;
    } catch (const HostError& e) {
        std::fprintf(stderr, "skelmir: %s\n", e.what());
        // HostError is caught first because it carries its own exit code; the handler below has
        // none to read and falls back to kExitFailure, as for the std::runtime_error that TempDir
        // throws.
        return e.exitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skelmir: %s\n", e.what());
        return kExitFailure;
    }
}
