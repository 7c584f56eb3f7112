// The commands of the skelmir program. Each file of this folder holds one
// command: its options, its --help text and what it does; main.cpp only
// puts them together.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace skelmir::host {

// What the chosen command runs, once the whole command line has been read;
// returns the exit code.
using Action = std::function<int()>;

// Each adds its subcommand to `app`; when it is chosen, it sets `action`.
void addRenderCommand(CLI::App& app, Action& action);
void addPlayCommand(CLI::App& app, Action& action);
void addLiveCommand(CLI::App& app, Action& action);
void addShapeCommand(CLI::App& app, Action& action);
void addDesignsCommand(CLI::App& app, Action& action);
void addSettingsCommand(CLI::App& app, Action& action);
void addAnalyzeCommand(CLI::App& app, Action& action);
void addDemoCommand(CLI::App& app, Action& action);

}  // namespace skelmir::host
