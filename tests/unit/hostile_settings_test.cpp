// Settings files are edited by hand and passed around: whatever a value
// holds, loading reads it as documented (a number that does not parse is
// 0, a malformed pair stays as it was), nothing is written past a buffer,
// and the module still saves and draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fractal/affine_map.h"
#include "fractal/cloud_builder.h"
#include "platform/profile.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"
#include "unit/frame_check.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

using namespace std::string_literals;

// How the bytes of a file become a value (NUL bytes, lone CR, bytes 128 to
// 255) is up to the profile functions: on Windows the system's own, so the
// cases that depend on it run only over our portable layer.
#ifdef _WIN32
constexpr bool kOwnProfileLayer = false;
#else
constexpr bool kOwnProfileLayer = true;
#endif

constexpr double kInf = std::numeric_limits<double>::infinity();

// The pair every case starts from, so "unchanged" cannot pass by chance.
constexpr const char* kSentinelText = "1,2,3,4,5,6,7,8,9,10,11,12;";

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Twelve copies of a token, comma separated, ';' at the end.
std::string twelve(const std::string& token) { return repeat(token + ",", 11) + token + ";"; }

std::vector<double> same(double v) { return std::vector<double>(12, v); }

struct PairCase {
    const char* name;
    std::string line;              // the whole W2 line as it stands in the file, line end included
    std::vector<double> expected;  // twelve coefficients, or empty: the pair stays unchanged
    bool fileBytes = false;        // depends on how the profile layer reads odd bytes
};

std::vector<PairCase> pairCases() {
    const std::string thousandDigits = repeat("1234567890", 500);
    const std::string hundredKiB(100 * 1024, '7');
    std::vector<double> longDigits = same(1);
    longDigits[0] = 123456789;  // a token keeps its first nine characters
    longDigits[1] = 0;          // "0.0000000" of 0.000...1
    longDigits[2] = kInf;       // "1e9999999" of 1e999...9
    longDigits[3] = 0;          // "1e-999999" of 1e-999...9

    std::vector<double> cutValue = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 777777777};
    return {
        {"huge", "W2=" + twelve("1e300") + "\r\n", same(1e300)},
        {"out of range",
         "W2=1e999,-1e999,1e-999,-1e-999,1e308,1e309,4.9e-324,3e-324,1,1,1,1;\r\n",
         {kInf, -kInf, 0, -0.0, 1e308, kInf, 4.9e-324, 4.9e-324, 1, 1, 1, 1}},
        {"negative zero", "W2=" + twelve("-0") + "\r\n", same(-0.0)},
        {"nan and inf", "W2=nan,NaN,-nan,inf,-inf,INF,infinity,+inf,nan(1),in,na,-;\r\n", same(0)},
        {"hexadecimal",
         "W2=0x10,0X1p4,0xff,-0x1,0x1.8p1,0x,x1,1x5,0b1,00x1,0e,0.e1;\r\n",
         {0, 0, 0, -0.0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"thousands of digits",
         "W2=" + thousandDigits + ",0." + std::string(4000, '0') + "1,1e" + std::string(4000, '9') + ",1e-" +
             std::string(4000, '9') + ",1,1,1,1,1,1,1,1;\r\n",
         {}},  // longer than the 1023 characters a value is read to: cut, no ';', four values
        {"hundreds of digits inside the limit",
         "W2=" + thousandDigits.substr(0, 200) + ",0." + std::string(200, '0') + "1,1e" + std::string(200, '9') +
             ",1e-" + std::string(200, '9') + ",1,1,1,1,1,1,1,1;\r\n",
         longDigits},
        {"100 KiB of digits", "W2=" + hundredKiB + "\r\n", {}},
        {"100 KiB of commas", "W2=" + std::string(100 * 1024, ',') + "\r\n", {}},
        {"100 KiB behind the ';'", "W2=" + twelve("2") + hundredKiB + "\r\n", same(2)},
        {"cut at the limit without ';'", "W2=1,2,3,4,5,6,7,8,9,10,11," + hundredKiB + "\r\n", cutValue},
        {"NUL inside the numbers", "W2=1,2,3,4,5,6\0,7,8,9,10,11,12;\r\n"s, {}, true},
        {"NUL behind the ';'", "W2=1,1,1,1,1,1,1,1,1,1,1,1;\0\xff;\r\n"s, same(1), true},
        {"no line end at the end of the file", "W2=" + twelve("3"), same(3)},
        {"neither ';' nor line end", "W2=4,4,4,4,4,4,4,4,4,4,4,4", same(4)},
        {"control characters",
         "W2=\t1,\v2,\f3,\x01"
         "4,5\x01,6\t7,8\x1b,\x7f,9\x08,\x0e,1\x0b"
         "1,12;\r\n",
         {1, 2, 3, 0, 5, 6, 8, 0, 9, 0, 1, 12}},
        {"bytes 128 to 255",
         "W2=\x80,\xff"
         "1,1\xff,\xb1,\xc2\xa0"
         "1,1\xc2\xb7"
         "5,\xef\xbb\xbf"
         "1,7,8,9,10,11;\r\n",
         {0, 0, 1, 0, 0, 1, 0, 7, 8, 9, 10, 11},
         true},
        {"lone carriage returns split the line", "W2=1,2,3\r4,5,6,7,8,9,10,11,12;\r\n", {}, true},
    };
}

std::string fileWith(const std::string& w2Line) { return "[Skelmir Arc]\r\nSET1=222222222\r\n" + w2Line; }

MapPair pairOf(const std::vector<double>& v) {
    return {{v[0], v[1], v[2], v[3], v[4], v[5]}, {v[6], v[7], v[8], v[9], v[10], v[11]}};
}

bool bitwiseEqual(const MapPair& a, const MapPair& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class HostileSettings : public ::testing::Test {
protected:
    // A state whose W2 already holds the sentinel pair.
    std::unique_ptr<PluginState> primed() {
        auto state = test::freshState();
        initialize(*state, 7);
        test::writeFile(path, std::string("[Skelmir Arc]\nW2=") + kSentinelText + "\n");
        loadSettings(*state, kPluginName, path.c_str());
        return state;
    }
    void load(PluginState& state, const std::string& bytes) {
        test::writeFile(path, bytes);
        loadSettings(state, kPluginName, path.c_str());
    }

    // Saves, loads the saved file and draws a few frames of each kind.
    void saveAndDraw(PluginState& state) {
        const std::string saved = dir.file("saved.ini");
        saveSettings(state, kPluginName, saved.c_str());
        char text[4096];
        const std::uint32_t n =
            GetPrivateProfileStringA(kPluginName, "W2", "<absent>", text, sizeof text, saved.c_str());
        EXPECT_LT(n, static_cast<std::uint32_t>(kMapPairTextSize)) << "a saved pair fits its buffer";
        EXPECT_NE(std::string(text), "<absent>");
        loadSettings(state, kPluginName, saved.c_str());

        std::mt19937 rng(3);
        for (int frame = 0; frame < 4; ++frame) {
            state.testMode[0] = frame == 3 ? '1' : '0';
            test::FencedFrame picture(61, 37, 64);
            const AudioFrame audio = frame == 0   ? test::silentAudio()
                                     : frame == 1 ? test::fullScaleAudio()
                                                  : test::randomAudio(rng);
            EXPECT_EQ(render(state, picture.picture(), 61, 37, 64, &audio), 1);
            picture.check(frame != 3);
        }
    }

    test::TempDir dir;
    std::string path = dir.file("hostile.ini");
};

TEST_F(HostileSettings, MapPairValuesReadAsDocumented) {
    for (const PairCase& c : pairCases()) {
        if (c.fileBytes && !kOwnProfileLayer) continue;
        SCOPED_TRACE(c.name);
        auto state = primed();
        MapPair expected{};
        parseMapPair(expected, kSentinelText);
        ASSERT_TRUE(bitwiseEqual(state->mapPairs[1], expected));
        if (!c.expected.empty()) expected = pairOf(c.expected);

        load(*state, fileWith(c.line));
        const MapPair& got = state->mapPairs[1];
        const double* g = &got.first.a;
        const double* e = &expected.first.a;
        for (int i = 0; i < 12; ++i) {
            EXPECT_TRUE(std::memcmp(&g[i], &e[i], sizeof(double)) == 0)
                << "coefficient " << i << ": " << g[i] << ", expected " << e[i];
        }
        // The line stops nothing else: the key in front was read.
        EXPECT_STREQ(state->recipes[0], "222222222");
        saveAndDraw(*state);
    }
}

struct RecipeCase {
    const char* name;
    std::string value;  // as it stands behind "SET1="
    std::string held;   // what the recipe holds, up to its NUL
};

TEST_F(HostileSettings, RecipeCharactersOutsideOneToSixChooseTheLastPair) {
    if (!kOwnProfileLayer) GTEST_SKIP() << "the system's profile functions decide these bytes";
    const RecipeCase cases[] = {
        {"control characters", "\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c", "\x01\x02\x03\x04\x05\x06\x07\x08\x0b"},
        {"bytes 128 to 255", "\x80\x81\xb1\xb6\xc2\xa0\xef\xbb\xff", "\x80\x81\xb1\xb6\xc2\xa0\xef\xbb\xff"},
        {"digits among them",
         "1\xb2"
         "2\x81"
         "3\x7f"
         "6\0"
         "66"s,
         "1\xb2"
         "2\x81"
         "3\x7f"
         "6"},
        {"a 100 KiB recipe", std::string(100 * 1024, '\xfe'), std::string(9, '\xfe')},
        {"blanks and tabs inside", "1 2\t3", "1 2\t3"},
    };
    for (const RecipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = test::freshState();
        initialize(*state, 7);
        load(*state, "[Skelmir Arc]\nSET1=" + c.value + "\nTESTSET=" + c.value + "\n");
        EXPECT_EQ(std::string(state->recipes[0]), c.held);
        EXPECT_EQ(std::string(state->testRecipe), c.held);

        // The same cloud as the recipe with each stranger replaced by '7'.
        Recipe plain = {};
        for (int i = 0; i < kRecipeLength; ++i) {
            const char ch = state->recipes[0][i];
            plain[i] = ch >= '1' && ch <= '6' ? ch : '7';
        }
        double xs[kCloudPoints] = {kSeedX[0], kSeedX[1], kSeedX[2]};
        double ys[kCloudPoints] = {kSeedY[0], kSeedY[1], kSeedY[2]};
        buildCloud(xs, ys, 3, plain, state->mapPairs);
        EXPECT_EQ(std::memcmp(xs, state->cloudX[0], sizeof xs), 0);
        EXPECT_EQ(std::memcmp(ys, state->cloudY[0], sizeof ys), 0);
        EXPECT_EQ(std::memcmp(xs, state->cloudX[kTestCloud], sizeof xs), 0);

        // Saved and read again, the recipe is what it was.
        const std::string saved = dir.file("saved.ini");
        saveSettings(*state, kPluginName, saved.c_str());
        auto again = test::freshState();
        initialize(*again, 7);
        loadSettings(*again, kPluginName, saved.c_str());
        EXPECT_EQ(std::string(again->recipes[0]), std::string(state->recipes[0]));
        saveAndDraw(*state);
    }
}

TEST_F(HostileSettings, OnlyAPlainOneTurnsTheTestViewOn) {
    if (!kOwnProfileLayer) GTEST_SKIP() << "the system's profile functions decide these bytes";
    const struct {
        std::string value;
        bool testView;
    } cases[] = {{"\xb1", false},
                 {"\x01"
                  "1",
                  false},
                 {"\xff", false},
                 {"1\xff", true},
                 {"\0"
                  "1"s,
                  false},
                 {std::string(100 * 1024, '1'), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value.substr(0, 4)));
        auto state = test::freshState();
        initialize(*state, 7);
        load(*state, "[Skelmir Arc]\nTESTMODE=" + c.value + "\n");
        EXPECT_EQ(state->testMode[0] == '1', c.testView);
        EXPECT_EQ(state->testMode[1], '\0');
    }
}

// Every key at once with clouds that run off to infinity and NaN: the
// drawing must stay inside the buffer whatever the coordinates become.
TEST_F(HostileSettings, CloudsOfHugeAndNonFiniteCoordinatesDrawInsideTheBuffer) {
    const char* const recipes[] = {"111111111", "222222222", "121212121", "987654321", "777777777"};
    std::string ini = "[Skelmir Arc]\r\n";
    ini += "W1=" + twelve("1e300") + "\r\n";
    ini += "W2=1e999,-1e999,1e999,1e999,-1e999,1e999,0,0,0,0,0,0;\r\n";
    ini += "W3=" + twelve("-1e308") + "\r\n";
    ini += "W7=" + twelve("99999") + "\r\n";
    for (int k = 0; k < 5; ++k) {
        ini += "SET" + std::to_string(k + 1) + "=" + recipes[k] + "\r\n";
    }
    ini += "TESTSET=121212121\r\n";
    auto state = test::freshState();
    initialize(*state, 11);
    load(*state, ini);
    int nonFinite = 0;
    for (int k = 0; k < kCloudCount; ++k) {
        for (int i = 0; i < kCloudPoints; ++i) nonFinite += !std::isfinite(state->cloudX[k][i]);
    }
    EXPECT_GT(nonFinite, 1000) << "the case reaches infinity and NaN";

    std::mt19937 rng(5);
    const struct { int width, height, pitch; } sizes[] = {{1, 1, 1}, {2, 3, 9}, {64, 48, 64}, {320, 200, 333}};
    for (const auto& s : sizes) {
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " frame " << frame);
            state->testMode[0] = frame % 3 == 2 ? '1' : '0';
            test::FencedFrame picture(s.width, s.height, s.pitch);
            const AudioFrame audio = frame == 0 ? test::fullScaleAudio() : test::randomAudio(rng);
            render(*state, picture.picture(), s.width, s.height, s.pitch, &audio);
            picture.check(state->testMode[0] != '1');
        }
    }
    saveAndDraw(*state);
}

}  // namespace
}  // namespace skelmir
