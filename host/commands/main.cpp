// skelmir: fractal visuals for music, drawn by the Skelmir plug-in, which it
// loads the way a player does. Each command lives in a file of its name.
#include <CLI/CLI.hpp>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/standard_output.h"
#include "host/commands/command.h"

using namespace skelmir::host;

namespace {

void addCommands(CLI::App& app, Action& action) {
    addRenderCommand(app, action);
    addPlayCommand(app, action);
    addLiveCommand(app, action);
    addShapeCommand(app, action);
    addDesignsCommand(app, action);
    addSettingsCommand(app, action);
    addAnalyzeCommand(app, action);
    addDemoCommand(app, action);
}

// The command's --quiet, where it has one, holds for the whole run.
void setVerbosityFrom(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands()) {
        const CLI::Option* quietOption = command->get_option_no_throw("--quiet");
        if (quietOption != nullptr && quietOption->count() > 0) setVerbosity(Verbosity::Quiet);
    }
}

int run(int argc, char** argv) {
    CLI::App app{"skelmir: fractal visuals for music, drawn by the Skelmir plug-in (Skelmir.svp)"};
    app.set_version_flag("--version", "skelmir " SKELMIR_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);
    Action action;
    addCommands(app, action);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    setVerbosityFrom(app);
    try {
        return action ? action() : kExitUsage;
    } catch (const HostError& e) {
        error(e.what());
        return e.exitCode();
    } catch (const std::exception& e) {
        error(e.what());
        return kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any temporary file or folder, so that Ctrl-C removes them all.
    installCleanupHandlers();
    takeOverStandardOutput();
    return finishStandardOutput(run(argc, argv));
}
