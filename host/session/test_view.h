// The plug-in's test view of a settings file, the shape designer's picture:
// the plug-in given a private copy of the file with TESTMODE=1 (and TESTSET
// from the recipe), its settings loaded afresh and drawn once on black. The
// user's file is never changed. Also what the measures of a design read:
// the test views of its five recipes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/designs/design_measures.h"
#include "host/picture/picture_size.h"
#include "host/session/plugin_session.h"

namespace skelmir::host {

struct TestViewRequest {
    std::string plugin;    // empty: found next to the program
    std::string settings;  // empty: the default settings file
    std::string recipe;    // empty: the file's TESTSET; else up to nine digits 1 to 9
    Size size;
};

// width x height pixels; throws HostError (a usage error for a bad recipe),
// also when the plug-in did not show its test view.
std::vector<std::uint32_t> drawTestView(const TestViewRequest& request);

// Test views, one after the other, from one loaded plug-in.
class TestViewer {
public:
    // `plugin` empty: found next to the program.
    // A copy of the plug-in of its own (plugin_loader.h), so that it draws
    // beside any other session.
    explicit TestViewer(const std::string& plugin);

    // The test view of `recipe` (empty: the file's TESTSET) of the
    // settings file at `settings` (which must exist; empty: no file, the
    // plug-in's defaults).
    std::vector<std::uint32_t> draw(const std::string& settings, const std::string& recipe, Size size);
    // The five recipes' test views at the measures' size.
    DesignViews designViews(const std::string& settings);
    // The same of a design that is in no file yet.
    DesignViews designViews(const Design& design);

    PluginSession& session() { return session_; }

private:
    PluginSession session_;
};

}  // namespace skelmir::host
