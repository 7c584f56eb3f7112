// `skelmir shape`: the plug-in's test view, and the user's file left alone.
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

// `shape` writes exactly the plug-in's test view of the recipe.
TEST_F(Cli, ShapeIsTheTestViewAndLeavesTheSettingsAlone) {
    const std::string settings = folder.file("mine.ini");
    const std::string original = "[Skelmir Arc]\nTESTMODE=0\nTESTSET=111111111\n";
    std::ofstream(settings) << original;
    const std::string png = folder.file("shape.png");
    RunResult r = runSkelmir({"shape", "--settings", settings, "--recipe", "123456712", "--size", "320x200", "-o", png,
                              "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(settings);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), original);

    int w = 0, h = 0;
    auto written = skelmir::host::readPng(png, w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    // The same view drawn here through the plug-in, from a file that says so.
    const std::string direct = folder.file("direct.ini");
    std::ofstream(direct) << "[Skelmir Arc]\nTESTMODE=1\nTESTSET=123456712\n";
    skelmir::host::PluginSession session(SKELMIR_PLUGIN);
    session.loadSettingsFile(direct);
    std::vector<std::uint32_t> expected(320 * 200, 0);
    AudioFrame silence{};
    session.render(expected.data(), 320, 200, 320, silence);
    for (auto& p : expected) p &= 0x00FFFFFFu;
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written[100 * 320 + 5], 0xFF0000u);  // the horizontal axis, row height / 2
    EXPECT_EQ(written[7 * 320 + 32], 0xFF0000u);   // the vertical axis, column width / 10
}

// A file written by hand in any editor gives the same shape: LF, CRLF and
// lone-CR line ends and UTF-16 all read alike, and the file is left as it
// was. Its own map pair and recipe (and TESTMODE=0) must come through.
TEST_F(Cli, ShapeReadsTheSettingsWhateverTheirLineEnds) {
    const std::string lines[] = {
        "[Skelmir Arc]", "TESTMODE=0",
        "W3=0.4000,0.3000,0.2000,-0.6000,0.1000,0.0000,0.5000,-0.2000,-0.3000,-0.5000,0.4000,0.2000;",
        "TESTSET=333333333"};
    auto joined = [&](const std::string& eol) {
        std::string text;
        for (const auto& line : lines) text += line + eol;
        return text;
    };
    std::string utf16 = "\xFF\xFE";
    for (char c : joined("\r\n")) utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"LF", joined("\n")}, {"CRLF", joined("\r\n")}, {"lone CR", joined("\r")}, {"UTF-16", utf16}};
    std::vector<std::uint32_t> first;
    for (const auto& c : cases) {
        const std::string settings = folder.file(std::string(c.name) + ".ini");
        std::ofstream(settings, std::ios::binary) << c.bytes;
        const std::string png = folder.file(std::string(c.name) + ".png");
        RunResult r =
            runSkelmir({"shape", "--settings", settings, "--size", "160x120", "-o", png, "--plugin", SKELMIR_PLUGIN});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.output;
        EXPECT_EQ(readAll(settings), c.bytes) << c.name;
        int w = 0, h = 0;
        auto pixels = skelmir::host::readPng(png, w, h);
        if (first.empty()) {
            first = pixels;
            continue;
        }
        EXPECT_EQ(pixels, first) << c.name << " draws another shape than LF";
    }
    // And it is the file's own shape, not the defaults'.
    const std::string plain = folder.file("plain.png");
    ASSERT_EQ(runSkelmir({"shape", "--settings", testModeSettings(folder), "--recipe", "333333333", "--size", "160x120",
                          "-o", plain, "--plugin", SKELMIR_PLUGIN})
                  .exitCode,
              0);
    int w = 0, h = 0;
    EXPECT_NE(skelmir::host::readPng(plain, w, h), first);
}

}  // namespace
