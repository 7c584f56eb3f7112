/*
 * Checks how settings travel between an INI file in a temporary folder and a PluginState. Most
 * tests zero a state, initialize it to place the seed points and then load, because loading also
 * builds the clouds out of the points the state holds at that moment. Recipes and the test mode
 * are compared as text, map pairs and clouds byte for byte. Later tests skip or repeat a step of
 * that order, or use unreachable paths and malformed values, to pin down what the state and the
 * file then hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fractal/affine_map.h"
#include "platform/profile.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

// Has to match the section header spelled out in the INI texts below; otherwise the loads would
// see none of their keys.
constexpr const char* kSection = "Skelmir Arc";

// The pair starts zeroed, so the expected value does not depend on stack contents if the parser
// leaves a number unset.
MapPair parsed(const char* text) {
    MapPair pair{};
    parseMapPair(pair, text);
    return pair;
}

// Bytewise, so stricter than ==: 0.0 and -0.0 count as different, while a NaN matches a NaN with
// the same bits.
bool samePair(const MapPair& a, const MapPair& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameClouds(const PluginState& a, const PluginState& b) {
    return std::memcmp(a.cloudX, b.cloudX, sizeof a.cloudX) == 0 &&
           std::memcmp(a.cloudY, b.cloudY, sizeof a.cloudY) == 0;
}

// Reads a key back through the profile call, so a save can be checked without loadSettings. A
// missing key comes back as "<absent>", which tells it apart from a key with an empty value.
std::string value(const std::string& path, const char* key) {
    char buffer[1024];
    GetPrivateProfileStringA(kSection, key, "<absent>", buffer, sizeof buffer, path.c_str());
    return buffer;
}

class SettingsFile : public ::testing::Test {
protected:
    // Initializing has to come before loading, since the clouds grow from the seed points it
    // places. Each call overwrites in.ini.
    std::unique_ptr<PluginState> loaded(const std::string& iniText) {
        auto state = test::freshState();
        initialize(*state, 1);
        const std::string path = dir.file("in.ini");
        test::writeFile(path, iniText);
        loadSettings(*state, kSection, path.c_str());
        return state;
    }
    // GoogleTest builds a new fixture object for every test, so each one works with its own
    // TempDir object.
    test::TempDir dir;
};

TEST_F(SettingsFile, MissingFileGivesEveryDefault) {
    auto state = test::freshState();
    initialize(*state, 1);
    loadSettings(*state, kSection, dir.file("absent.ini").c_str());

    const char* recipes[] = {"331333133", "565626565", "222212222", "444212333", "325456765"};
    for (int k = 0; k < kShapeRecipeCount; ++k) EXPECT_STREQ(state->recipes[k], recipes[k]);
    EXPECT_STREQ(state->testMode, "0");
    EXPECT_STREQ(state->testRecipe, "111111111");
    for (int k = 0; k < kMapPairCount; ++k) {
        EXPECT_TRUE(samePair(state->mapPairs[k], parsed(kDefaultMapPairTexts[k]))) << "W" << k + 1;
    }
    // Index 3 is W4 and index 5 is W6. They share one default, which is why a later test can
    // compare W6 with W4's text.
    EXPECT_TRUE(samePair(state->mapPairs[3], state->mapPairs[5]));
    // Exact equality is intended: parsing the text must give the very double the compiler makes of
    // 0.2887.
    EXPECT_EQ(state->mapPairs[0].first.b, 0.2887);

    // Each cloud is its recipe built from the seed points.
    for (int k = 0; k < kCloudCount; ++k) {
        // Three points are filled in, matching the count of 3 passed to buildCloud. The other
        // entries start at zero, and the comparison covers the whole arrays.
        double xs[kCloudPoints] = {kSeedX[0], kSeedX[1], kSeedX[2]};
        double ys[kCloudPoints] = {kSeedY[0], kSeedY[1], kSeedY[2]};
        buildCloud(xs, ys, 3, k < kTestCloud ? state->recipes[k] : state->testRecipe, state->mapPairs);
        EXPECT_EQ(std::memcmp(xs, state->cloudX[k], sizeof xs), 0) << "cloud " << k;
        EXPECT_EQ(std::memcmp(ys, state->cloudY[k], sizeof ys), 0) << "cloud " << k;
    }
}

struct TestModeCase {
    const char* line;  // the TESTMODE line, or nullptr for none
    const char* held;
    bool testView;
};

class SettingsTestMode : public SettingsFile, public ::testing::WithParamInterface<TestModeCase> {};

TEST_P(SettingsTestMode, OnlyTheFirstCharacterIsKept) {
    const TestModeCase c = GetParam();
    std::string ini = "[Skelmir Arc]\n";
    // With nullptr the key is missing and the default "0" applies, whereas "TESTMODE=" is a
    // present key with an empty value and gives "".
    if (c.line != nullptr) ini += std::string(c.line) + "\n";
    auto state = loaded(ini);
    EXPECT_STREQ(state->testMode, c.held);
    EXPECT_EQ(state->testMode[0] == '1', c.testView);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsTestMode,
                         ::testing::Values(TestModeCase{"TESTMODE=1", "1", true},
                                           TestModeCase{"TESTMODE=10", "1", true},
                                           TestModeCase{"TESTMODE=0", "0", false},
                                           TestModeCase{"TESTMODE=yes", "y", false},
                                           TestModeCase{"TESTMODE=", "", false}, TestModeCase{nullptr, "0", false}));

TEST_F(SettingsFile, ValuesAreReadAsTheFileHoldsThem) {
    auto state = loaded(
        "[Skelmir Arc]\n"
        "SET1=1234567891234\n"              // cut to nine
        "W4=1,2,3,4,5,6,7,8,9,10,11,12;\n"  // W6 stays at W4's default
        "W2=1,2,3,4,5,6,7,8,9,10,11;\n"     // eleven numbers: unchanged
        "TESTSET=12\n");
    EXPECT_STREQ(state->recipes[0], "123456789");
    EXPECT_EQ(state->mapPairs[3].first.a, 1.0);
    EXPECT_EQ(state->mapPairs[3].second.f, 12.0);
    EXPECT_TRUE(samePair(state->mapPairs[5], parsed(kDefaultMapPairTexts[3])));
    // A rejected line does not bring the default back: the pair keeps what the state already held,
    // here the zeros from freshState.
    EXPECT_TRUE(samePair(state->mapPairs[1], MapPair{})) << "zero on the first load";
    EXPECT_TRUE(samePair(state->mapPairs[0], parsed(kDefaultMapPairTexts[0])));
    EXPECT_STREQ(state->testRecipe, "12");
}

TEST_F(SettingsFile, ShortRecipeAfterALongOneChoosesTheLastPairBehindItsEnd) {
    auto state = test::freshState();
    initialize(*state, 1);
    const std::string path = dir.file("r.ini");
    test::writeFile(path, "[Skelmir Arc]\nTESTSET=222222222\n");
    loadSettings(*state, kSection, path.c_str());
    test::writeFile(path, "[Skelmir Arc]\nTESTSET=22\n");
    // Puts the seed points back, so the second load builds from the same start as the first.
    initialize(*state, 1);
    loadSettings(*state, kSection, path.c_str());
    // All ten bytes are compared because a string comparison would stop at index 2. Copying just
    // "22" and its terminator would leave the first load's '2' characters at indexes 3 to 8.
    const char expected[10] = {'2', '2', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(state->testRecipe, expected, sizeof expected), 0);
}

TEST_F(SettingsFile, SaveAfterDefaultsWritesTheFourteenKeysInOrder) {
    auto state = test::freshState();
    initialize(*state, 1);
    loadSettings(*state, kSection, dir.file("absent.ini").c_str());
    const std::string out = dir.file("out.ini");
    saveSettings(*state, kSection, out.c_str());

    // Every number has four decimals, and two spaces stand before the seventh, where the second
    // map of the pair begins.
    const std::string w1 = "0.5000,0.2887,0.2887,-0.5000,0.0000,0.0000,  0.5000,-0.2887,-0.2887,-0.5000,0.5000,0.2887;";
    const std::string w4 = "0.5000,0.2890,0.2890,-0.5000,0.0000,0.0000,  0.6250,0.1250,-0.2500,0.6250,0.3750,0.1250;";
    const std::string text = test::readFile(out);
    const char* keys[] = {"W1",   "W2",   "W3",   "W4",   "W5",   "W6",       "W7",
                          "SET1", "SET2", "SET3", "SET4", "SET5", "TESTMODE", "TESTSET"};
    std::size_t last = 0;
    for (const char* key : keys) {
        // The search starts at the beginning of the text for each key, so a key written too early
        // gives a position below the previous one and fails the order check.
        const std::size_t at = text.find(std::string(key) + "=");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GE(at, last) << key << " out of order";
        last = at;
    }
    EXPECT_EQ(value(out, "W1"), w1);
    EXPECT_EQ(value(out, "W4"), w4);
    EXPECT_EQ(value(out, "W6"), w4);
    EXPECT_EQ(value(out, "SET3"), "222212222");
    EXPECT_EQ(value(out, "TESTMODE"), "0");
    EXPECT_EQ(value(out, "TESTSET"), "111111111");

    // Loading the saved file gives the same pairs and recipes.
    auto again = test::freshState();
    initialize(*again, 1);
    loadSettings(*again, kSection, out.c_str());
    // The pairs can match to the last bit because the defaults lose nothing when written with four
    // decimals.
    EXPECT_EQ(std::memcmp(again->mapPairs, state->mapPairs, sizeof state->mapPairs), 0);
    EXPECT_EQ(std::memcmp(again->recipes, state->recipes, sizeof state->recipes), 0);
    EXPECT_TRUE(sameClouds(*again, *state));
}

TEST_F(SettingsFile, RoundTripKeepsFourDecimals) {
    // The first number has more digits than a save keeps. The last rounds to zero but keeps its
    // sign, so -0.00004 is written as -0.0000.
    auto state = loaded("[Skelmir Arc]\nW3=0.28867513,1,1,1,1,1,1,1,1,1,1,-0.00004;\n");
    const std::string out = dir.file("out.ini");
    saveSettings(*state, kSection, out.c_str());
    EXPECT_EQ(value(out, "W3"),
              "0.2887,1.0000,1.0000,1.0000,1.0000,1.0000,  1.0000,1.0000,1.0000,1.0000,1.0000,-0.0000;");
    auto again = test::freshState();
    initialize(*again, 1);
    loadSettings(*again, kSection, out.c_str());
    // The reloaded value is the rounded one, not 0.28867513, so a save and reload can change a
    // pair.
    EXPECT_EQ(again->mapPairs[2].first.a, 0.2887);
}

TEST_F(SettingsFile, SaveBeforeAnyLoadLeavesTheUsersFileAlone) {
    const std::string path = dir.file("mine.ini");
    const std::string mine = "[Skelmir Arc]\r\nSET1=111111111\r\nW1=1,2,3,4,5,6,7,8,9,10,11,12;\r\n";
    test::writeFile(path, mine);
    auto state = test::freshState();
    initialize(*state, 1);
    // Initializing alone does not make the state worth saving: the existing file must keep its
    // bytes, and the next save must not create a file either.
    saveSettings(*state, kSection, path.c_str());
    EXPECT_EQ(test::readFile(path), mine);
    saveSettings(*state, kSection, dir.file("new.ini").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ini")));
}

TEST_F(SettingsFile, SecondLoadWithoutInitializeBuildsFromTheLeftOverPoints) {
    auto state = test::freshState();
    initialize(*state, 1);
    const std::string absent = dir.file("absent.ini");
    loadSettings(*state, kSection, absent.c_str());
    auto first = test::freshState();
    *first = *state;
    // Loading does not reset the points, so this pass starts from those the first load left and
    // every cloud comes out different.
    loadSettings(*state, kSection, absent.c_str());
    for (int k = 0; k < kCloudCount; ++k) {
        EXPECT_NE(std::memcmp(first->cloudX[k], state->cloudX[k], sizeof state->cloudX[k]), 0) << k;
    }
    // With the seed points back in place, the same settings give the same clouds as the first
    // load.
    initialize(*state, 1);
    loadSettings(*state, kSection, absent.c_str());
    EXPECT_TRUE(sameClouds(*first, *state));
}

TEST_F(SettingsFile, LoadBeforeInitializeBuildsFromTheOrigin) {
    auto state = test::freshState();
    loadSettings(*state, kSection, dir.file("absent.ini").c_str());
    for (int k = 0; k < kCloudCount; ++k) {
        // Without initialize the three starting points are all (0, 0). Equal points stay equal
        // under the same map, so each run of three holds one repeated position.
        for (int j = 0; j < kCloudPoints; j += 3) {
            ASSERT_EQ(state->cloudX[k][j], state->cloudX[k][j + 1]);
            ASSERT_EQ(state->cloudY[k][j + 2], state->cloudY[k][j + 1]);
        }
    }
}

TEST_F(SettingsFile, UnreachablePathsChangeNothing) {
    auto state = loaded("[Skelmir Arc]\nSET2=123\n");
    auto before = test::freshState();
    *before = *state;
    const std::string nowhere = dir.file("no/such/folder/Skelmir.ini");
    saveSettings(*state, kSection, nowhere.c_str());
    // The whole record is compared, so a failed save may not alter even a flag in the state.
    EXPECT_EQ(std::memcmp(before.get(), state.get(), sizeof(PluginState)), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
    // A folder where the file should be: defaults, nothing written.
    std::filesystem::create_directory(dir.file("folder.ini"));
    // Loading from a path that cannot be read resets SET2 from "123" to its default instead of
    // keeping the earlier value.
    loadSettings(*state, kSection, dir.file("folder.ini").c_str());
    EXPECT_STREQ(state->recipes[1], "565626565");
    saveSettings(*state, kSection, dir.file("folder.ini").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
}

TEST_F(SettingsFile, HostileValuesNeverCrash) {
    std::string ini = "[Skelmir Arc]\nW1=1e300,1e300,1e300,1e300,1e300,1e300,1e999,-1e999,nan,inf,0x1p3,-0;\n";
    ini += "W2=" + std::string(100 * 1024, '7') + ";\n";
    ini += "SET1=\x01\x02\x7f\x80\xff\xfe\n";
    // The explicit length of 11 keeps the embedded zero byte and what follows it. A plain literal
    // would end at "1,2", and SET2 would run on in the same line.
    ini += std::string("W3=1,2\0,3;\n", 11);
    ini += "SET2=12";  // no line end
    auto state = loaded(ini);
    EXPECT_STREQ(state->recipes[1], "12");
    // The module still renders and saves.
    test::GuardedBuffer buffer(64, 48, 64);
    AudioFrame audio{};
    std::memset(audio.spectrum, 0xFF, sizeof audio.spectrum);
    // A write past the last pixel would fault on the guard page, so returning from this call is
    // itself the check.
    render(*state, buffer.pixels(), 64, 48, 64, &audio);
    saveSettings(*state, kSection, dir.file("out.ini").c_str());
    EXPECT_FALSE(value(dir.file("out.ini"), "W1").empty());
}

}  // namespace
}  // namespace skelmir
