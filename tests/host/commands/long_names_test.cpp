// Names as long as the file system allows (255 bytes on the file systems
// Linux uses) for every kind of output: the temporary each is written under
// never makes a legal name fail, nothing is left beside it, and a name one
// byte too long is refused before any work, saying so.
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <sstream>

#include "commands/command_test.h"

using namespace hosttest;

namespace {

// A name of exactly `bytes` bytes ending in `end`.
std::string nameOf(std::size_t bytes, const std::string& end) { return std::string(bytes - end.size(), 'n') + end; }

// What a folder holds but the settings made on first use, sorted, one name
// a line.
std::string listing(const TempDir& folder) {
    std::istringstream lines(runShell("cd " + quote(folder.path()) + " && ls -A1").output);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line != ".config") names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + "\n";
    return out;
}

RunResult runIn(const TempDir& folder, const std::vector<std::string>& args) {
    std::string command = "cd " + quote(folder.path()) + " && XDG_CONFIG_HOME=" + quote(folder.file(".config")) +
                          " timeout -s KILL 120 " + quote(SKELMIR_EXE);
    for (const auto& a : args) command += " " + quote(a);
    return runShell(command);
}

struct NameCase {
    const char* kind;
    std::string name;               // the output's name, NAME_MAX bytes
    std::vector<std::string> args;  // the output named "NAME"
    std::string written;            // what must be in the folder afterwards, besides the track
};

TEST(LongNames, EveryOutputTakesTheLongestName) {
    ASSERT_EQ(NAME_MAX, 255);
    const std::string plugin = SKELMIR_PLUGIN;
    const std::vector<std::string> quick = {"--size", "32x32", "--fps", "10", "--duration", "0.3", "--plugin", plugin};
    const std::string track = nameOf(255, ".wav"), video = nameOf(255, ".mp4");
    std::vector<NameCase> cases = {
        {".mp4", video, {"render", "in.wav", "-o", "NAME"}, video},
        {".webm", nameOf(255, ".webm"), {"render", "in.wav", "-o", "NAME"}, nameOf(255, ".webm")},
        {".mov", nameOf(255, ".mov"), {"render", "in.wav", "-o", "NAME"}, nameOf(255, ".mov")},
        {".y4m", nameOf(255, ".y4m"), {"render", "in.wav", "-o", "NAME"}, nameOf(255, ".y4m")},
        {".png", nameOf(255, ".png"), {"render", "in.wav", "-o", "NAME", "--at", "0.1"}, nameOf(255, ".png")},
        {"PNG frames", nameOf(255, "/"), {"render", "in.wav", "-o", "NAME"}, nameOf(254, "") + "/frame-000001.png"},
        // Each track's video in a folder, named after the track.
        {"--jobs", "videos/", {"render", track, "-o", "NAME", "--jobs", "1"}, "videos/" + nameOf(255, ".mp4")},
        {"settings", nameOf(255, ".ini"), {"settings", "NAME", "--plugin", plugin}, nameOf(255, ".ini")},
        {"analyze --dump", nameOf(255, ".frames"), {"analyze", "in.wav", "--dump", "NAME"}, nameOf(255, ".frames")},
        {"demo --wav", nameOf(255, ".wav"), {"demo", "--wav", "NAME"}, nameOf(255, ".wav")},
        {"shape", nameOf(255, ".png"), {"shape", "-o", "NAME", "--size", "32x32", "--plugin", plugin},
         nameOf(255, ".png")},
    };
    for (NameCase& c : cases) {
        TempDir folder;
        const std::string input = c.kind == std::string("--jobs") ? track : "in.wav";
        writeWav(folder.file(input), 8000, 2, beatLoop(8000, 0.5));
        for (std::string& a : c.args) {
            if (a == "NAME") a = c.name;
        }
        if (c.args[0] == "render") c.args.insert(c.args.end(), quick.begin(), quick.end());
        RunResult r = runIn(folder, c.args);
        EXPECT_EQ(r.exitCode, 0) << c.kind << "\n" << r.output;
        EXPECT_GT(fileSize(folder.file(c.written)), 0) << c.kind << "\n" << r.output;
        // The output and the input; no temporary.
        const std::string top = c.written.substr(0, c.written.find('/'));
        std::vector<std::string> expected = {top};
        if (top != input) expected.push_back(input);
        std::sort(expected.begin(), expected.end());
        std::string want;
        for (const std::string& e : expected) want += e + "\n";
        EXPECT_EQ(listing(folder), want) << c.kind;
    }
}

// One byte more than the file system takes: refused with the real cause
// before anything is drawn, and nothing written.
TEST(LongNames, ANameTooLongIsRefusedForWhatItIs) {
    const std::string plugin = SKELMIR_PLUGIN;
    const std::string why = "bytes long, and names on this file system are at most 255 bytes";
    const std::vector<std::vector<std::string>> cases = {
        {"render", "in.wav", "-o", nameOf(256, ".mp4"), "--plugin", plugin},
        {"render", "in.wav", "-o", nameOf(256, ".png"), "--plugin", plugin},
        {"settings", nameOf(256, ".ini"), "--plugin", plugin},
        {"analyze", "in.wav", "--dump", nameOf(256, ".frames")},
    };
    for (const auto& args : cases) {
        TempDir folder;
        writeWav(folder.file("in.wav"), 8000, 2, beatLoop(8000, 0.5));
        RunResult r = runIn(folder, args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << r.output;
        EXPECT_NE(r.output.find("cannot write " + std::string(240, 'n')), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("its name is 256 " + why), std::string::npos) << r.output;
        EXPECT_EQ(listing(folder), "in.wav\n") << args[0] << "\n" << r.output;
    }
}

}  // namespace
