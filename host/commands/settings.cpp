// `skelmir settings FILE`: a settings file holding every key at its default,
// written by the plug-in itself, so it is exactly what the plug-in reads.
#include <memory>

#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/session/plugin_session.h"

namespace skelmir::host {

namespace {

struct SettingsOptions {
    std::string path;
    bool force = false;
    std::string plugin;
};

OptionTable<SettingsOptions> settingsTable() {
    using O = SettingsOptions;
    using namespace rows;
    return {
        text(&O::path, "FILE", "Settings file to write").mustBeGiven(),
        flag(&O::force, "-f,--force", "Overwrite an existing file"),
        text(&O::plugin, "--plugin", kPluginHelp),
    };
}

int runSettings(const SettingsOptions& options) {
    // A folder, device or pipe is refused whatever --force says.
    checkOutputPath(options.path, SpecialFiles::Refuse);
    checkNotExisting(options.path, options.force, "settings file");
    PluginSession session(options.plugin);
    session.writeDefaultSettings(options.path);
    note("wrote " + options.path);
    return 0;
}

}  // namespace

void addSettingsCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<SettingsOptions>();
    auto* cmd = app.add_subcommand("settings", "Write a settings file holding every key with its default");
    addOptions(*cmd, settingsTable(), *options);
    cmd->callback([&action, options] { action = [options] { return runSettings(*options); }; });
}

}  // namespace skelmir::host
