// `skelmir demo`: a 20-second piece made in code, rendered like any track.
#include <memory>

#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/render.h"
#include "host/sources/demo_wav.h"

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

OptionTable<DemoOptions> demoTable() {
    using O = DemoOptions;
    using namespace rows;
    return {
        text(&O::output, "-o,--output", "Video to write"),
        text(&O::settings, "--settings", kSettingsHelp),
        text(&O::plugin, "--plugin", kPluginHelp),
        text(&O::wav, "--wav", "Write the piece's music to this WAV file instead of rendering"),
        flag(&O::force, "-f,--force", "With --wav: overwrite an existing file"),
        flag(&O::quiet, "-q,--quiet", "Print nothing but errors"),
    };
}

int writeWav(const DemoOptions& options) {
    // A WAV may be someone's recording: replaced only when asked.
    checkOutputPath(options.wav);
    checkNotExisting(options.wav, options.force, "sound file");
    writeDemoSong(options.wav);
    note("wrote " + options.wav);
    return 0;
}

int runDemo(const DemoOptions& options) {
    if (!options.wav.empty()) return writeWav(options);
    TempDir temp;  // removed with the music in it, on Ctrl-C too
    const std::string wav = temp.path() + "/skelmir-demo.wav";
    writeDemoSong(wav);
    RenderOptions render;
    render.inputs = {wav};
    render.output = options.output;
    render.plugin = options.plugin;
    render.settings = options.settings;
    return runRender(render, nullptr);
}

}  // namespace

void addDemoCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<DemoOptions>();
    auto* cmd = app.add_subcommand("demo", "Render a 20-second piece made in code, 1280x720 at 60 fps");
    addOptions(*cmd, demoTable(), *options);
    cmd->callback([&action, options] { action = [options] { return runDemo(*options); }; });
}

}  // namespace skelmir::host
