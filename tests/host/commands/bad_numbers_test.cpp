// Numbers on the command line: each option has one range, and anything
// outside it (NaN, infinities, huge, negative, fractions of a whole number)
// is a usage error that names the option, before anything is written.
#include <gtest/gtest.h>

#include "commands/command_test.h"

using namespace hosttest;

namespace {

TEST_F(Cli, NumbersOutsideTheirRangeAreUsageErrors) {
    const std::string mp4 = folder.file("x.mp4"), y4m = folder.file("x.y4m"), png = folder.file("x.png");
    struct Case {
        std::vector<std::string> args;  // the command and its output; the number goes last
        std::string option;
        std::string value;
    };
    const std::vector<std::string> renderMp4 = {"render", wav, "-o", mp4};
    const std::vector<std::string> renderY4m = {"render", wav, "-o", y4m};
    const std::vector<std::string> renderPng = {"render", wav, "-o", png};
    const std::vector<Case> cases = {
        // A start that is no time at all rendered the whole track to .y4m.
        {renderY4m, "--start", "nan"},
        {renderY4m, "--start", "inf"},
        {renderY4m, "--start", "1e18"},
        {renderMp4, "--start", "-1e18"},
        {renderPng, "--start", "nan"},
        // A negative start gave seconds of black with the sound shifted.
        {renderMp4, "--start", "-3"},
        // Negative lengths and times quietly meant the default.
        {renderMp4, "--duration", "-5"},
        {renderMp4, "--duration", "0"},
        {renderMp4, "--duration", "nan"},
        {renderPng, "--at", "-5"},
        {renderPng, "--at", "inf"},
        {renderMp4, "--fps", "0"},
        {renderMp4, "--fps", "2.5"},
        {renderMp4, "--fps", "1e9"},
        {renderMp4, "--decay", "-0.1"},
        {renderMp4, "--decay", "nan"},
        {{"render", wav, "-o", folder.file("videos/")}, "--jobs", "0"},
        {{"render", wav, "-o", folder.file("videos/")}, "--jobs", "1000"},
        {{"analyze", wav}, "--fps", "nan"},
        {{"play", wav}, "--decay", "inf"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--plugin", SKELMIR_PLUGIN, c.option, c.value});
        const RunResult r = runSkelmir(args);
        const std::string shown = args[0] + " " + c.option + " " + c.value;
        EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.option + ": must be")) << shown << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "not " + c.value)) << shown << "\n" << r.output;
    }
    const RunResult left = runShell("ls -A " + quote(folder.path()));
    EXPECT_EQ(left.output, "beat.wav\n") << "something was written";

    // Each range is said where the option is.
    const RunResult help = runSkelmir({"render", "--help"});
    for (const char* range : {"0 to 360000", "greater than 0 and at most 360000", "1 to 240", "0 to 1", "1 to 64"}) {
        EXPECT_TRUE(contains(help.output, range)) << range << "\n" << help.output;
    }
}

}  // namespace
