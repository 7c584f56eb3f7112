// The loader's errors, each naming the file and the problem.
#include <gtest/gtest.h>

#include <fstream>

#include "host/common/host_error.h"
#include "host/session/plugin_loader.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

TEST(PluginLibrary, LoadsTheRealPlugin) {
    PluginLibrary library(SKELMIR_PLUGIN);
    EXPECT_STREQ(library.descriptor().name, "Skelmir Arc");
    EXPECT_EQ(library.descriptor().requirements, 6u);
}

TEST(PluginLibrary, RefusesFilesThatAreNotPlugins) {
    hosttest::TempFolder folder;
    const std::string text = folder.file("text.svp");
    std::ofstream(text) << "not a library\n";
    const std::string bad = BAD_PLUGIN_DIR;
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {folder.file("missing.svp"), "No such file"},
        {folder.path, "not a regular file"},
        {text, "not a plug-in file (not a shared library)"},
        {bad + "/bad_no_query_module.svp", "exports no QueryModule"},
        {bad + "/bad_null_descriptor.svp", "QueryModule gave no descriptor"},
        {bad + "/bad_null_render.svp", "QueryModule gave no render entry point"},
    };
    for (const auto& c : cases) {
        try {
            PluginLibrary library(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const HostError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.path), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_EQ(e.exitCode(), kExitFailure);
        }
    }
}

}  // namespace
