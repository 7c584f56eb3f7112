// The designs: the measures every design passes, on shapes made to fail
// each one; the gallery that ships, every design of it measured and held
// apart from the others; the clouds the host builds to judge a design, the
// same the plug-in draws; and the designs the program makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "host/designs/design_generator.h"
#include "host/designs/design_measures.h"
#include "host/session/design_files.h"
#include "host/session/test_view.h"
#include "host_test_support.h"

using namespace skelmir::host;
using hosttest::TempDir;

namespace {

// Every problem the measures find, the shapes' as the plug-in draws them.
std::vector<std::string> problemsOf(const Design& d, TestViewer& viewer) {
    std::vector<std::string> p = formProblems(d);
    if (!p.empty()) return p;
    p = reachProblems(d);
    if (!p.empty()) return p;
    return shapeProblems(viewer.designViews(d));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += "\n  " + l;
    return text;
}

std::vector<DesignFile> gallery() { return designsIn(SKELMIR_GALLERY, DesignPlace::Gallery); }

Design galleryDesign(const std::string& name) { return readDesign(std::string(SKELMIR_GALLERY) + "/" + name + ".ini"); }

// A design whose every pair is `pair` and every recipe all 1s.
Design allPairs(const std::string& pair) {
    Design d = galleryDesign("defaults");
    d.pairs.fill(pair);
    d.recipes.fill("111111111");
    d.testRecipe = "111111111";
    return d;
}

// A mask of width x height with the listed pixels lit.
ShapeMask maskOf(int width, int height, const std::vector<std::pair<int, int>>& lit) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    for (auto [x, y] : lit) pixels[static_cast<std::size_t>(y) * width + x] = 0xAAEEFFu;
    return shapeMaskOf(pixels.data(), width, height);
}

std::vector<std::pair<int, int>> rectangle(int x0, int y0, int w, int h) {
    std::vector<std::pair<int, int>> lit;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) lit.emplace_back(x, y);
    }
    return lit;
}

TEST(MapPairText, ReadsOnlyWhatThePluginReadsWhole) {
    struct Case {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        {"0.5000,0.2887,0.2887,-0.5000,0.0000,0.0000,  0.5000,-0.2887,-0.2887,-0.5000,0.5000,0.2887;", true},
        {" .5 , -1, +2,3,4,5,6,7,8,9,10,11 ;  ", true},
        // The plug-in cuts a number after nine characters.
        {"0.50000001,0,0,0,0,0,0,0,0,0,0,0;", false},
        {"0.5,0,0,0,0,0,0,0,0,0,0;", false},      // eleven
        {"0.5,0,0,0,0,0,0,0,0,0,0,0,0;", false},  // thirteen
        {"0.5,0,0,0,0,0,0,0,0,0,0,0", false},     // no ';'
        {"0.5,0,0,0,0,0,0,0,0,0,0,0; 1", false},  // something after it
        {"0.5,0,0,0,0,0,0,0,0,0,,0;", false},
        {"1e-3,0,0,0,0,0,0,0,0,0,0,0;", false},
        {"0x1,0,0,0,0,0,0,0,0,0,0,0;", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(readMapPair(c.text).has_value(), c.read) << c.text;
    // What it writes reads back as the same numbers.
    const MapPair pair = *readMapPair(cases[0].text);
    EXPECT_EQ(mapPairText(pair), cases[0].text);
    EXPECT_EQ(readMapPair(mapPairText(pair))->second.f, 0.2887);
}

// The spreads are those of a bar: known for a line, a rectangle, a point.
TEST(ShapeFigures, MeasureLinesBarsAndPoints) {
    const int w = 320, h = 240;
    struct Case {
        const char* what;
        ShapeMask mask;
        double length, width, density;
    };
    const Case cases[] = {
        // A line's bar is as wide as the least width allows, 12.8 pixels.
        {"a line of 200 pixels", maskOf(w, h, rectangle(50, 100, 200, 1)), 200.0 / w, 0.0, 1 / 12.8},
        {"a solid 160 x 40 bar", maskOf(w, h, rectangle(80, 100, 160, 40)), 160.0 / w, 40.0 / w, 1.0},
        {"a solid 160 x 20 bar", maskOf(w, h, rectangle(80, 100, 160, 20)), 160.0 / w, 20.0 / w, 1.0},
        {"one pixel", maskOf(w, h, {{10, 10}}), 0.0, 0.0, 1.0 / (96 * 12.8)},
    };
    for (const Case& c : cases) {
        const ShapeFigures f = figuresOf(c.mask);
        // Pixels are points: a run of n of them spreads as a bar of about n.
        EXPECT_NEAR(f.length, c.length, 1.5 / w) << c.what;
        EXPECT_NEAR(f.width, c.width, 1.5 / w) << c.what;
        EXPECT_NEAR(f.density, c.density, 0.05) << c.what;
    }
    // Half of each pixel of a thin diagonal, every other one lit.
    std::vector<std::pair<int, int>> dotted;
    for (int i = 0; i < 200; i += 2) dotted.emplace_back(60 + i, 20 + i);
    const ShapeFigures f = figuresOf(maskOf(w, h, dotted));
    EXPECT_NEAR(f.length, 200.0 * std::sqrt(2.0) / w, 2.0 / w);
    EXPECT_LT(f.width, 1.0 / w);
}

// Shapes a pixel apart are the same shape; three apart, different ones.
TEST(ShapeOverlap, AllowsAPixelOfDifference) {
    const ShapeMask line = maskOf(320, 240, rectangle(50, 100, 200, 1));
    struct Case {
        const char* what;
        ShapeMask other;
        double overlap;
    };
    const Case cases[] = {
        {"itself", line, 1.0},
        {"a pixel lower", maskOf(320, 240, rectangle(50, 101, 200, 1)), 1.0},
        {"three pixels lower", maskOf(320, 240, rectangle(50, 103, 200, 1)), 0.0},
        // All of the half is near the line, and 101 pixels of the line near it.
        {"half of it", maskOf(320, 240, rectangle(50, 100, 100, 1)), 201.0 / 300.0},
        {"nothing", maskOf(320, 240, {}), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(overlapOf(line, c.other), c.overlap, 0.02) << c.what;
}

// Each measure refuses the design made to fail it, saying which key and why.
TEST(DesignMeasures, RefuseWhatIsWrong) {
    TestViewer viewer(SKELMIR_PLUGIN);
    struct Case {
        const char* what;
        Design design;
        std::string problem;  // part of the one expected
    };
    std::vector<Case> cases;
    auto with = [](Design d, auto change) {
        change(d);
        return d;
    };
    const Design good = galleryDesign("defaults");
    cases.push_back({"a good design", good, ""});
    cases.push_back({"a name with capitals", with(good, [](Design& d) { d.name = "Bad Name"; }), "its name"});
    cases.push_back({"no description", with(good, [](Design& d) { d.description.clear(); }), "no Description"});
    cases.push_back({"a decay of 1.5", with(good, [](Design& d) { d.decay = 1.5; }), "Decay 1.500 is not"});
    cases.push_back({"ten numbers", with(good, [](Design& d) { d.pairs[2] = "0.5,0,0,0,0,0,0,0,0,0;"; }), "W3"});
    cases.push_back({"a number the plug-in cuts", with(good, [](Design& d) { d.pairs[3] = "0.50000001" + d.pairs[3].substr(6); }),
                     "W4 \"0.50000001"});
    cases.push_back({"a short recipe", with(good, [](Design& d) { d.recipes[1] = "12345678"; }), "SET2"});
    cases.push_back({"a recipe of 8s", with(good, [](Design& d) { d.testRecipe = "888888888"; }), "TESTSET"});
    // x halves; y is all but lost: every point on the axis.
    cases.push_back({"a line", allPairs("0.5,0,0,0.01,0,0,  0.5,0,0,0.01,0.5,0;"), "(nearly a line)"});
    // Two maps close together: everything within a few pixels.
    cases.push_back({"a point", allPairs("0.1,0,0,0.1,0.4,0,  0.1,0,0,0.1,0.45,0;"), "(nearly a point)"});
    cases.push_back({"a map stretching by 0.95", allPairs("0.95,0,0,0.3,0,0,  0.3,0,0,0.3,0.7,0;"),
                     "stretches by 0.950, more than 0.920"});
    // The second map's fixed point is at x = 1.8.
    cases.push_back({"a cloud reaching too far", allPairs("0.5,0,0,0.5,0,0,  0.5,0,0,0.5,0.9,0;"),
                     "the cloud of SET1 reaches x 0.000 to 1.7"});
    for (const Case& c : cases) {
        const std::vector<std::string> problems = problemsOf(c.design, viewer);
        if (c.problem.empty()) {
            EXPECT_TRUE(problems.empty()) << c.what << ":" << joined(problems);
            continue;
        }
        const bool said = std::any_of(problems.begin(), problems.end(),
                                      [&](const std::string& p) { return p.find(c.problem) != std::string::npos; });
        EXPECT_TRUE(said) << c.what << ": expected \"" << c.problem << "\", got" << joined(problems);
    }
    // A near-duplicate: one recipe of five changed by one character.
    const Design twin = with(good, [](Design& d) { d.recipes[4][0] = '4'; });
    EXPECT_NE(likenessProblem("a", viewer.designViews(good), "b", viewer.designViews(twin)), "");
}

// Every design of the gallery loads, passes every measure, and is no
// near-duplicate of another.
TEST(Gallery, EveryDesignPassesTheMeasures) {
    const std::vector<DesignFile> files = gallery();
    EXPECT_GE(files.size(), 30u);
    TestViewer viewer(SKELMIR_PLUGIN);
    std::vector<DesignViews> views;
    for (const DesignFile& f : files) {
        SCOPED_TRACE(f.path);
        const Design d = readDesign(f.path);
        EXPECT_EQ(d.name, f.name);
        EXPECT_TRUE(isDesignName(d.name));
        EXPECT_NE(d.name, "all") << "`--designs all` means every design";
        const std::vector<std::string> problems = problemsOf(d, viewer);
        EXPECT_TRUE(problems.empty()) << joined(problems);
        // As the plug-in reads the file itself, not the host's copy of it.
        views.push_back(viewer.designViews(f.path));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_EQ(likenessProblem(files[j].name, views[j], files[i].name, views[i]), "");
        }
    }
}

// The host judges a design's reach by clouds it builds itself: they are
// the plug-in's, point for point, as its test view shows them (x at
// w/10 + 0.8 w x, y at h/2 - w y).
TEST(Gallery, TheHostsCloudsAreThePluginsTestViews) {
    TestViewer viewer(SKELMIR_PLUGIN);
    const int w = 640, h = 480;
    for (const DesignFile& f : gallery()) {
        const Design d = readDesign(f.path);
        const auto pairs = pairsOf(d);
        ASSERT_TRUE(pairs) << f.path;
        for (const std::string& recipe : d.recipes) {
            std::vector<std::uint32_t> expected(static_cast<std::size_t>(w) * h, 0);
            for (int x = 0; x < w; ++x) expected[static_cast<std::size_t>(h / 2) * w + x] = 0xFF0000u;
            for (int y = 0; y < h; ++y) expected[static_cast<std::size_t>(y) * w + w / 10] = 0xFF0000u;
            for (const Point& p : buildCloud(recipe, *pairs)) {
                const int col = static_cast<int>(w / 10 - (p.x * w) * -0.8);
                const int row = static_cast<int>(h / 2 - w * p.y);
                if (col > 0 && col < w && row > 0 && row < h) expected[static_cast<std::size_t>(row) * w + col] = 0xAAEEFFu;
            }
            std::vector<std::uint32_t> drawn = viewer.draw(f.path, recipe, {w, h});
            for (auto& p : drawn) p &= 0xFFFFFFu;
            EXPECT_TRUE(drawn == expected) << f.name << ", recipe " << recipe;
        }
    }
}

// Fifty designs made from fifty seeds: each passes every measure as the
// plug-in reads its file, is apart from the gallery, and comes out the
// same from the same seed.
TEST(Generator, MakesValidDesignsAgainFromTheSameSeed) {
    TestViewer viewer(SKELMIR_PLUGIN);
    std::vector<DesignViews> known;
    for (const DesignFile& f : gallery()) known.push_back(viewer.designViews(f.path));
    const DrawDesignViews draw = [&](const Design& d) { return viewer.designViews(d); };
    TempDir folder;
    std::set<std::string> texts;
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string name = "made-" + std::to_string(seed);
        const MadeDesign made = makeDesign(seed, name, draw, known);
        const std::string file = folder.file(name + ".ini");
        writeDesign(file, made.design);
        const Design back = readDesign(file);
        EXPECT_EQ(designText(back), designText(made.design));
        EXPECT_EQ(problemsOf(back, viewer), std::vector<std::string>{});
        const DesignViews views = viewer.designViews(file);
        for (std::size_t k = 0; k < known.size(); ++k) EXPECT_EQ(likenessProblem("", views, "", known[k]), "");
        EXPECT_EQ(designText(makeDesign(seed, name, draw, known).design), designText(made.design));
        texts.insert(designText(made.design).substr(designText(made.design).find("W1=")));
    }
    EXPECT_EQ(texts.size(), 50u) << "two seeds made the same design";
}

}  // namespace
