// `skelmir demo`: a 20-second piece made in code, rendered like any track.
#include <cstdio>
#include <memory>

#include "host/sources/demo_song.h"
#include "host/commands/command.h"
#include "host/commands/render.h"
#include "host/base/output_file.h"

namespace skelmir::host {

namespace {

struct DemoOptions {
    std::string output = "skelmir-demo.mp4";
    std::string plugin;
    std::string settings;
    std::string wav;  // non-empty: write the music there and render nothing
    bool force = false;
    bool quiet = false;
};

int runDemo(const DemoOptions& options) {
    if (!options.wav.empty()) {
        // A WAV may be someone's recording: replaced only when asked.
        checkOutputPath(options.wav);
        checkNotExisting(options.wav, options.force, "sound file");
        writeDemoSong(options.wav);
        if (!options.quiet) std::fprintf(stderr, "skelmir: wrote %s\n", options.wav.c_str());
        return 0;
    }
    TempDir temp;  // removed with the music in it, on Ctrl-C too
    const std::string wav = temp.path() + "/skelmir-demo.wav";
    writeDemoSong(wav);
    RenderOptions render;
    render.inputs = {wav};
    render.output = options.output;
    render.plugin = options.plugin;
    render.settings = options.settings;
    render.quiet = options.quiet;
    return runRender(render);
}

}  // namespace

void addDemoCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<DemoOptions>();
    DemoOptions& o = *options;
    auto* cmd = app.add_subcommand("demo", "Render a 20-second piece made in code, 1280x720 at 60 fps");
    cmd->add_option("-o,--output", o.output, "Video to write")->capture_default_str();
    addSettingsOption(*cmd, o.settings);
    addPluginOption(*cmd, o.plugin);
    cmd->add_option("--wav", o.wav, "Write the piece's music to this WAV file instead of rendering");
    cmd->add_flag("-f,--force", o.force, "With --wav: overwrite an existing file");
    cmd->add_flag("-q,--quiet", o.quiet, "Print nothing but errors");
    cmd->callback([&action, options] { action = [options] { return runDemo(*options); }; });
}

}  // namespace skelmir::host
