// `skelmir settings FILE`: a settings file holding every key at its default,
// written by the plug-in itself, so it is exactly what the plug-in reads.
#include <cstdio>
#include <memory>

#include "host/commands/command.h"
#include "host/commands/options.h"
#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/session/plugin_session.h"

namespace skelmir::host {

namespace {

struct SettingsOptions {
    std::string path;
    bool force = false;
    std::string plugin;
};

int runSettings(const SettingsOptions& options) {
    // A folder, device or pipe is refused whatever --force says.
    checkOutputPath(options.path, SpecialFiles::Refuse);
    checkNotExisting(options.path, options.force, "settings file");
    PluginSession session(options.plugin);
    session.writeDefaultSettings(options.path);
    std::fprintf(stderr, "skelmir: wrote %s\n", options.path.c_str());
    return 0;
}

}  // namespace

void addSettingsCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<SettingsOptions>();
    auto* cmd = app.add_subcommand("settings", "Write a settings file holding every key with its default");
    cmd->add_option("FILE", options->path, "Settings file to write")->required();
    cmd->add_flag("-f,--force", options->force, "Overwrite an existing file");
    addPluginOption(*cmd, options->plugin);
    cmd->callback([&action, options] { action = [options] { return runSettings(*options); }; });
}

}  // namespace skelmir::host
