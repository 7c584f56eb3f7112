// skelmir: fractal visuals for music, drawn by the Skelmir plug-in, which it
// loads the way a player does. Each command lives in a file of its name.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "host/commands/command.h"
#include "host/base/host_error.h"
#include "host/base/standard_output.h"

using namespace skelmir::host;

namespace {

int run(int argc, char** argv) {
    CLI::App app{"skelmir: fractal visuals for music, drawn by the Skelmir plug-in (Skelmir.svp)"};
    app.set_version_flag("--version", "skelmir " SKELMIR_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    Action action;
    addRenderCommand(app, action);
    addPlayCommand(app, action);
    addLiveCommand(app, action);
    addShapeCommand(app, action);
    addSettingsCommand(app, action);
    addAnalyzeCommand(app, action);
    addDemoCommand(app, action);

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
    try {
        return action ? action() : kExitUsage;
    } catch (const HostError& e) {
        std::fprintf(stderr, "skelmir: %s\n", e.what());
        return e.exitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skelmir: %s\n", e.what());
        return kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    takeOverStandardOutput();
    return finishStandardOutput(run(argc, argv));
}
