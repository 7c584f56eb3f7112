// The skelmir program as a whole: what it says when it cannot, --help and
// --version.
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

// Runs the program once per row with something it must turn down, then checks the exit code and a
// piece of the message. In these rows 2 goes with a fault in the arguments and 1 with a file that
// cannot be read, used or written.
TEST_F(Cli, BadInputsSayWhatIsWrong) {
    const std::string text = folder.file("notes.txt");
    std::ofstream(text) << "these are not sounds\n";
    // A WAV without samples, kept apart from the text file because the two must be told apart:
    // "the track is empty" against "not a readable audio file".
    const std::string empty = folder.file("empty.wav");
    writeWav(empty, 44100, 2, {});
    const std::string out = folder.file("x.mp4");
    const std::string plugin = SKELMIR_PLUGIN;
    // A plug-in file cut short: the loader used to die of SIGBUS in it.
    const std::string cutPlugin = folder.file("cut.svp");
    // The plug-in has to be longer than 20000 bytes, or the copy would be whole and its row would
    // test nothing.
    ASSERT_EQ(runShell("head -c 20000 " + quote(plugin) + " > " + quote(cutPlugin)).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::string env;
        int exitCode;
        std::string message;
    };
    // The --start 5 row relies on the fixture's track lasting no more than 5 s.
    const std::vector<Case> cases = {
        {{"render", folder.file("gone.wav"), "-o", out}, "", 1, folder.file("gone.wav") + ": No such file"},
        {{"render", text, "-o", out}, "", 1, text + ": not a readable audio file"},
        {{"render", empty, "-o", out}, "", 1, empty + ": the track is empty"},
        {{"render", wav, "-o", "/nonexistent-folder/x.mp4", "--plugin", plugin},
         "",
         1,
         "cannot write /nonexistent-folder/x.mp4"},
        {{"render", wav, "-o", out, "--size", "0x0"}, "", 2, "bad --size 0x0"},
        {{"render", wav, "-o", out, "--size", "-640x480"}, "", 2, "bad --size -640x480"},
        {{"render", wav, "-o", out, "--size", "100000x100"}, "", 2, "each side must be 16 to 8192"},
        {{"render", wav, "-o", out, "--size", "big"}, "", 2, "bad --size big"},
        {{"render", wav, "-o", folder.file("x.avi")}, "", 2, "cannot tell what to write"},
        {{"render", wav, "-o", out, "--plugin", text}, "", 1, text + ": not a plug-in file"},
        {{"settings", folder.file("s.ini"), "--plugin", cutPlugin}, "", 1, cutPlugin + ": damaged or cut short"},
        {{"render", wav, "-o", out, "--start", "5"}, "", 2, "--start 5.000 s lies at or past the end"},
        {{"render", wav, "-o", out, "--settings", folder.file("none.ini"), "--plugin", plugin},
         "",
         1,
         "settings file " + folder.file("none.ini") + ": not found"},
        {{"render", wav}, "", 2, "--output is required"},
        {{"render", wav, "-o", out, "--frobnicate"}, "", 2, "frobnicate"},
        {{"shape", "--recipe", "12a", "-o", folder.file("s.png"), "--plugin", plugin}, "", 2, "bad --recipe 12a"},
        {{}, "", 2, "subcommand is required"},
    };
    // EXPECT rather than ASSERT in here, so one failing row does not hide those after it.
    for (const auto& c : cases) {
        RunResult r = runSkelmir(c.args, c.env);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << shown << "\nwanted: " << c.message << "\ngot: " << r.output;
    }
    // Looked at once after all the rows, so a leftover from any of them counts, though not which
    // row left it. -A lists names that begin with a dot too.
    RunResult left = runShell("ls -A " + quote(folder.path()));
    EXPECT_FALSE(contains(left.output, ".part-")) << left.output;
    EXPECT_FALSE(contains(left.output, "x.mp4")) << left.output;
}

TEST_F(Cli, HelpAndVersionSucceed) {
    RunResult r = runSkelmir({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.output, "skelmir 1.0.0")) << r.output;
    // No input or output is given, so --help must win over the check for required options: a plain
    // render without -o exits with 2 in the table above.
    for (const char* command : {"render", "play", "shape", "settings", "analyze", "demo"}) {
        r = runSkelmir({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(contains(r.output, "Usage:")) << r.output;
    }
}

}  // namespace
