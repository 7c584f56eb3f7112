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

// A leading zero is only a leading zero: every whole number is decimal
// (CLI11's own reading took 060 for octal, 48 fps, and refused 08). Each
// row gives the same result as the number written plainly, and not the
// result of what the octal reading made of it.
TEST_F(Cli, LeadingZerosAreDecimal) {
    const std::string y4m = folder.file("x.y4m");
    struct Case {
        std::vector<std::string> args;  // "render" writes x.y4m; "analyze" prints
        std::string option, given, meant, misread;  // misread empty: the octal reading refused it
    };
    const std::vector<std::string> render = {"render", wav,     "-o",         y4m,   "--size",
                                             "32x32",  "--duration", "0.5", "--plugin", SKELMIR_PLUGIN};
    // Without a seed the plug-in's draws follow the clock.
    std::vector<std::string> seeded = render;
    seeded.insert(seeded.end(), {"--seed", "1"});
    const std::vector<Case> cases = {
        {seeded, "--fps", "060", "60", "48"},
        {seeded, "--fps", "030", "30", "24"},
        {render, "--seed", "010", "10", "8"},
        {render, "--seed", "08", "8", ""},
        {{"analyze", wav}, "--fps", "025", "25", "21"},
    };
    // The video's bytes, or what analyze printed.
    auto outcome = [&](const Case& c, const std::string& value) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {c.option, value});
        const RunResult r = runSkelmir(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << " " << c.option << " " << value << "\n" << r.output;
        return args[0] == "render" ? readAll(y4m) : r.output;
    };
    for (const Case& c : cases) {
        const std::string shown = c.args[0] + " " + c.option + " " + c.given;
        const std::string given = outcome(c, c.given);
        EXPECT_EQ(given, outcome(c, c.meant)) << shown << " is not " << c.meant;
        if (!c.misread.empty()) {
            EXPECT_NE(given, outcome(c, c.misread)) << shown << " is read as " << c.misread;
        }
    }
}
