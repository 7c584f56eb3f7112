// `skelmir settings`: a file of every default, never over one by mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/command_test.h"
#include "host/session/plugin_session.h"
#include "host/outputs/png_writer.h"

using namespace hosttest;

namespace {

TEST_F(Cli, SettingsRefusesToOverwriteWithoutForce) {
    const std::string existing = folder.file("existing.ini");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // program runs. Its SET1 differs from the default on purpose.
    std::ofstream(existing) << "[Skelmir Arc]\nSET1=1\n";
    RunResult r = runSkelmir({"settings", existing, "--plugin", SKELMIR_PLUGIN});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, existing + " already exists (add --force")) << r.output;
    r = runSkelmir({"settings", existing, "--force", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(existing);
    std::stringstream text;
    text << in.rdbuf();
    // Finding SET1=331333133 shows that the old SET1=1 was replaced. Keys that end in "=" are
    // checked for presence only, whatever their value.
    for (const char* key : {"W1=", "W7=", "SET1=331333133", "SET5=", "TESTMODE=0", "TESTSET=111111111"}) {
        EXPECT_TRUE(contains(text.str(), key)) << key << "\n" << text.str();
    }
}

}  // namespace
