// What the commands with a window share: the hidden options that tests and
// scripts use (close after a while, keep what was shown).
#pragma once

#include "host/commands/option_table.h"
#include "host/outputs/live_testing.h"
#include "host/outputs/sdl_window.h"

namespace skelmir::host {

// Adds the hidden --exit-after and --screenshot, landing in `field`.
template <class V>
void appendLiveTesting(OptionTable<V>& table, LiveTesting V::*field) {
    OptionRow<V> exitAfter;
    exitAfter.name = limits::kExitAfter.name;
    exitAfter.add = [field](CLI::App& app, V& values) {
        return addNumber(app, limits::kExitAfter, (values.*field).exitAfter, "");
    };
    OptionRow<V> screenshot;
    screenshot.name = "--screenshot";
    screenshot.add = [field](CLI::App& app, V& values) {
        return app.add_option("--screenshot", (values.*field).screenshot);
    };
    table.push_back(std::move(exitAfter).hidden());
    table.push_back(std::move(screenshot).hidden());
}

// The window's last picture into the screenshot asked for, if any.
inline void saveScreenshot(SdlWindow& window, const LiveTesting& testing) {
    if (!testing.screenshot.empty()) window.saveScreenshot(testing.screenshot);
}

}  // namespace skelmir::host
