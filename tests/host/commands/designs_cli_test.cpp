// The designs from the command line: `skelmir designs` and its contact
// sheet and check, --design by name or file, `shape --random`, and a render
// whose design changes over the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "commands/command_test.h"
#include "host/commands/design_sheet.h"
#include "host/outputs/png_writer.h"
#include "host/picture/frame_blend.h"

using namespace hosttest;

namespace {

std::vector<std::uint32_t> picture(const std::string& png) {
    int w = 0, h = 0;
    return skelmir::host::readPng(png, w, h);
}

std::string gallery(const std::string& name) { return std::string(SKELMIR_GALLERY) + "/" + name + ".ini"; }

std::string frameFile(const std::string& folder, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", index + 1);
    return folder + name;
}

class Designs : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        data = folder.file("data");
        env = "XDG_DATA_HOME=" + quote(data);
    }
    // A design of the user's, by name, with these plug-in keys.
    void userDesign(const std::string& name, const std::string& keys) {
        runShell("mkdir -p " + quote(data + "/skelmir/designs"));
        std::ofstream(data + "/skelmir/designs/" + name + ".ini")
            << "[Skelmir Design]\nDescription=mine\n\n[Skelmir Arc]\n" << keys;
    }
    // A design that shows the still test view of `recipe` whatever the sound.
    std::string stillDesign(const std::string& file, const std::string& recipe) {
        const std::string path = folder.file(file);
        std::ofstream(path) << "[Skelmir Design]\nDescription=still\n\n[Skelmir Arc]\nTESTMODE=1\nTESTSET=" << recipe
                            << "\n";
        return path;
    }
    // The test view of a settings file, as `shape` draws it.
    std::vector<std::uint32_t> testView(const std::string& settings, const std::string& size) {
        const std::string png = folder.file("view.png");
        const RunResult r = runSkelmir({"shape", "--settings", settings, "--size", size, "-o", png}, env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return picture(png);
    }
    std::string data, env;
};

TEST_F(Designs, ListsTheGalleryAndTheUsersOwnFirst) {
    userDesign("comet", "TESTMODE=0\n");
    userDesign("my-own", "TESTMODE=0\n");
    const RunResult r = runSkelmir({"designs"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "crown         gallery  Two rows of pointed scallops, like a crown")) << r.output;
    EXPECT_TRUE(contains(r.output, "my-own        yours    mine")) << r.output;
    // The user's comet hides the gallery's.
    EXPECT_TRUE(contains(r.output, "comet         yours    mine")) << r.output;
    EXPECT_FALSE(contains(r.output, "comet         gallery")) << r.output;
    // A file is shown as one.
    const RunResult file = runSkelmir({"designs", gallery("rain")}, env);
    EXPECT_TRUE(contains(file.output, "rain  file     Slanting streaks")) << file.output;
}

TEST_F(Designs, CheckJudgesEveryDesignAndNamesWhatFails) {
    RunResult r = runSkelmir({"designs", "--check"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "designs checked: every measure passes")) << r.output;
    // A shape squashed onto its axis, and a copy of a gallery design.
    const std::string flat = folder.file("flat.ini"), copy = folder.file("copy.ini");
    std::ofstream(flat) << "[Skelmir Design]\nDescription=flat\n\n[Skelmir Arc]\n"
                        << "W1=0.5,0,0,0.01,0,0,  0.5,0,0,0.01,0.5,0;\nSET1=111111111\nSET2=111111111\n"
                        << "SET3=111111111\nSET4=111111111\nSET5=111111111\nTESTSET=111111111\n"
                        << "W2=0.5,0,0,0.5,0,0,0.5,0,0,0.5,0.5,0;\nW3=0.5,0,0,0.5,0,0,0.5,0,0,0.5,0.5,0;\n"
                        << "W4=0.5,0,0,0.5,0,0,0.5,0,0,0.5,0.5,0;\nW5=0.5,0,0,0.5,0,0,0.5,0,0,0.5,0.5,0;\n"
                        << "W6=0.5,0,0,0.5,0,0,0.5,0,0,0.5,0.5,0;\nW7=0.5,0,0,0.5,0,0,0.5,0,0,0.5,0.5,0;\n";
    runShell("cp " + quote(gallery("crown")) + " " + quote(copy));
    r = runSkelmir({"designs", "--check", flat, copy, "crown"}, env);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "flat: FAILS\n")) << r.output;
    EXPECT_TRUE(contains(r.output, "  the shape of SET1 is 0.000 of the view wide, less than 0.040 (nearly a line)"))
        << r.output;
    EXPECT_FALSE(contains(r.output, "smear")) << r.output;
    EXPECT_TRUE(contains(r.output, "copy and crown overlap by 100.00 %")) << r.output;
}

TEST_F(Designs, SheetShowsEveryDesign) {
    const std::string sheet = folder.file("sheet.png");
    const RunResult r = runSkelmir({"designs", "--sheet", sheet, "comet", "crown", "rain"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int w = 0, h = 0;
    skelmir::host::readPng(sheet, w, h);
    const skelmir::host::Size expected = skelmir::host::sheetSize(3);
    EXPECT_EQ(w, expected.width);
    EXPECT_EQ(h, expected.height);
    EXPECT_EQ(runSkelmir({"designs", "--sheet", folder.file("sheet.jpg")}, env).exitCode, 2);
}

// The contact sheet in the documents is the gallery as it is.
TEST_F(Designs, TheDocumentsSheetIsTheGallerys) {
    const std::string sheet = folder.file("gallery.png");
    const RunResult r = runSkelmir({"designs", "--sheet", sheet}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(picture(sheet) == picture(std::string(SKELMIR_GALLERY) + "/../docs/designs.png"))
        << "docs/designs.png is out of date: build/skelmir designs --sheet docs/designs.png";
}

// A design by name is its file, pixel for pixel: the gallery's, or the
// user's of that name before it; its decay comes with it either way.
TEST_F(Designs, ADesignByNameIsItsFile) {
    userDesign("comet", "TESTMODE=0\nSET1=222222222\nSET2=222222222\nSET3=222222222\nTESTSET=123123123\n");
    const std::string mine = data + "/skelmir/designs/comet.ini";
    struct Case {
        std::vector<std::string> command;  // --design or --settings follows
        std::string name, file;
    };
    const std::vector<std::string> render = {"render", wav, "--at", "1.5", "--size", "320x240", "--seed", "5"};
    const std::vector<std::string> shape = {"shape", "--size", "320x240"};
    const std::vector<Case> cases = {
        {render, "bramble", gallery("bramble")},  // with a Decay of its own
        {render, "crown", gallery("crown")},
        {render, "comet", mine},
        {shape, "crown", gallery("crown")},
        {shape, "comet", mine},
    };
    std::map<std::string, std::vector<std::uint32_t>> seen;
    for (const Case& c : cases) {
        const std::string byName = folder.file("name.png"), byFile = folder.file("file.png");
        std::vector<std::string> a = c.command, b = c.command;
        a.insert(a.end(), {"--design", c.name, "-o", byName});
        b.insert(b.end(), {"--settings", c.file, "-o", byFile});
        RunResult r = runSkelmir(a, env);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        r = runSkelmir(b, env);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(picture(byName), picture(byFile)) << c.command[0] << " --design " << c.name;
        seen[c.command[0] + c.file] = picture(byName);
    }
    EXPECT_NE(seen["render" + mine], seen["render" + gallery("crown")]);
    // The gallery's comet is not the user's.
    const std::string theirs = folder.file("theirs.png");
    ASSERT_EQ(runSkelmir({"shape", "--size", "320x240", "--settings", gallery("comet"), "-o", theirs}, env).exitCode, 0);
    EXPECT_NE(picture(theirs), seen["shape" + mine]);
}

TEST_F(Designs, RefusesWhatCannotBe) {
    const std::string png = folder.file("x.png");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"render", wav, "-o", png, "--design", "no-such-design"}, 2, "no design is named no-such-design"},
        {{"render", wav, "-o", png, "--design", folder.file("none.ini")}, 2, "none.ini: not found"},
        {{"render", wav, "-o", png, "--design", "comet", "--settings", gallery("crown")}, 2, "excludes"},
        {{"render", wav, "-o", png, "--designs", "comet,crown", "--design", "comet"}, 2, "excludes"},
        {{"render", wav, "-o", png, "--designs", "comet,,crown"}, 2, "an empty name between commas"},
        {{"render", wav, "-o", png, "--designs", "comet,nothing-here"}, 2, "no design is named nothing-here"},
        {{"render", wav, "-o", png, "--change-every", "0.5"}, 2, "--change-every"},
        {{"shape", "--random", "-o", png}, 2, "-o must name a .ini file"},
        {{"shape", "--random", "-o", folder.file("Big Name.ini")}, 2, "Big Name.ini is not"},
        {{"shape", "--random", "-o", wav + ".ini", "--recipe", "1"}, 2, "excludes"},
        {{"shape", "--seed", "4", "-o", png}, 2, "requires --random"},
        {{"play", wav, "--design", "no-such-design"}, 2, "no design is named"},
        {{"live", "-", "--designs", "all", "--settings", gallery("crown")}, 2, "excludes"},
    };
    for (const Case& c : cases) {
        const RunResult r = runSkelmir(c.args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.message << ": " << r.output;
    }
    // An existing design is replaced only when asked.
    const std::string made = folder.file("made.ini");
    std::ofstream(made) << "mine\n";
    RunResult r = runSkelmir({"shape", "--random", "--seed", "3", "-o", made}, env);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(readAll(made), "mine\n");
    r = runSkelmir({"shape", "--random", "--seed", "3", "-o", made, "--force"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// shape --random writes designs that pass the check, the same again from
// the same seed, and others from another.
TEST_F(Designs, RandomDesignsComeAgainFromTheirSeed) {
    const std::string one = folder.file("one/made.ini"), two = folder.file("two/made.ini");
    runShell("mkdir " + quote(folder.file("one")) + " " + quote(folder.file("two")));
    ASSERT_EQ(runSkelmir({"shape", "--random", "--seed", "12", "--count", "3", "-o", one}, env).exitCode, 0);
    ASSERT_EQ(runSkelmir({"shape", "--random", "--seed", "12", "--count", "3", "-o", two}, env).exitCode, 0);
    std::vector<std::string> files;
    for (int k = 1; k <= 3; ++k) {
        const std::string a = folder.file("one/made-" + std::to_string(k) + ".ini");
        const std::string b = folder.file("two/made-" + std::to_string(k) + ".ini");
        EXPECT_EQ(readAll(a), readAll(b)) << k;
        files.push_back(a);
    }
    EXPECT_NE(readAll(files[0]), readAll(files[1]));
    std::vector<std::string> check = {"designs", "--check"};
    check.insert(check.end(), files.begin(), files.end());
    const RunResult r = runSkelmir(check, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The made design is one to draw like any other.
    ASSERT_EQ(runSkelmir({"render", wav, "--design", files[2], "-o", folder.file("made.png")}, env).exitCode, 0);
    // Without -o it goes among the user's, named after its seed, by which
    // it is then found; made again, it goes beside it.
    for (const char* name : {"made-12", "made-12-2"}) {
        const RunResult made = runSkelmir({"shape", "--random", "--seed", "12"}, env);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        EXPECT_TRUE(contains(made.output, "--design " + std::string(name))) << made.output;
        EXPECT_EQ(readAll(data + "/skelmir/designs/" + name + ".ini"), readAll(files[0]));
    }
    const std::string shown = folder.file("shown.png"), fromFile = folder.file("from-file.png");
    ASSERT_EQ(runSkelmir({"shape", "--design", "made-12", "-o", shown}, env).exitCode, 0);
    ASSERT_EQ(runSkelmir({"shape", "--settings", files[0], "-o", fromFile}, env).exitCode, 0);
    EXPECT_EQ(readAll(shown), readAll(fromFile));
}

// Two still designs, a change every second at 10 frames a second and no
// trails: A's picture, then over the 5 frames of the blend A and B
// cross-faded, then B's picture.
TEST_F(Designs, ARenderChangesDesignWithABlend) {
    const std::string a = stillDesign("a.ini", "123123123"), b = stillDesign("b.ini", "777777777");
    const std::vector<std::uint32_t> viewA = testView(a, "160x120"), viewB = testView(b, "160x120");
    ASSERT_NE(viewA, viewB);
    const std::string frames = folder.file("frames/");
    const RunResult r = runSkelmir({"render", wav, "-o", frames, "--size", "160x120", "--fps", "10", "--decay", "0",
                                    "--designs", a + "," + b, "--change-every", "1"},
                                   env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        std::vector<std::uint32_t> expected = n < 10 ? viewA : viewB;
        if (n >= 10 && n < 15) {
            skelmir::host::crossFade(viewA.data(), viewB.data(), expected.data(), expected.size(), (n - 9) / 5.0);
        }
        EXPECT_TRUE(picture(frameFile(frames, n)) == expected);
    }
}

// The order of all the designs of a folder follows --seed: the same seed
// shows them in the same order, each once before any comes again.
TEST_F(Designs, TheOrderOfTheDesignsFollowsTheSeed) {
    const std::string long1 = folder.file("long.wav");
    writeWav(long1, 44100, 2, beatLoop(44100, 4.2));
    runShell("mkdir " + quote(folder.file("stills")));
    const std::vector<std::string> recipes = {"111111111", "222222222", "333333333", "444444444"};
    std::vector<std::vector<std::uint32_t>> views;
    for (const std::string& recipe : recipes) views.push_back(testView(stillDesign("stills/" + recipe + ".ini", recipe), "96x72"));
    auto order = [&](const std::string& seed) {
        const std::string frames = folder.file("order-" + seed + "/");
        const RunResult r = runSkelmir({"render", long1, "-o", frames, "--size", "96x72", "--fps", "10", "--decay", "0",
                                        "--designs", folder.file("stills"), "--change-every", "1", "--seed", seed},
                                       env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string shown;
        for (int second = 0; second < 4; ++second) {
            const auto at = std::find(views.begin(), views.end(), picture(frameFile(frames, 10 * second + 7)));
            shown += at == views.end() ? '?' : static_cast<char>('1' + (at - views.begin()));
        }
        return shown;
    };
    std::set<std::string> orders;
    for (const std::string seed : {"1", "2", "3", "4"}) {
        const std::string shown = order(seed);
        std::string sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "1234") << "seed " << seed << " showed " << shown;
        EXPECT_EQ(order(seed), shown) << "seed " << seed;
        orders.insert(shown);
    }
    EXPECT_GT(orders.size(), 1u) << "every seed gave the order " << *orders.begin();
}

// A name is drawn on the way out only: once it has gone, the frames are
// those of a render without names, trails and all.
TEST_F(Designs, NamesLeaveNoTrail) {
    const std::string five = folder.file("five.wav");
    writeWav(five, 44100, 2, beatLoop(44100, 4.5));
    auto frames = [&](bool names) {
        const std::string out = folder.file(names ? "named/" : "plain/");
        std::vector<std::string> args = {"render", five, "-o", out, "--size", "320x180", "--fps", "20", "--seed", "4",
                                         "--designs", "comet,crown", "--change-every", "4"};
        if (names) args.push_back("--show-names");
        const RunResult r = runSkelmir(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return out;
    };
    const std::string named = frames(true), plain = frames(false);
    // Names show for 3 s from 0 s and from 4 s.
    for (int n : {10, 50, 85}) EXPECT_NE(picture(frameFile(named, n)), picture(frameFile(plain, n))) << n;
    for (int n : {61, 62, 70, 79}) EXPECT_EQ(picture(frameFile(named, n)), picture(frameFile(plain, n))) << n;
}

}  // namespace
