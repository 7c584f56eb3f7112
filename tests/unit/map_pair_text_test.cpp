/*
 * Checks the text form of a MapPair, twelve numbers with commas between them and ';' at the end,
 * in both directions. Texts go through parsed, which fills a pair with marker values, lets
 * parseMapPair work on it and returns what is left; pairs go through formatted, which reads the
 * formatter's buffer back as a string. valuesOf and pairOf turn a pair into a flat array and back,
 * so results can be compared number by number. The last test switches the whole process to another
 * locale and has to switch it back before it checks the results.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "fractal/affine_map.h"
#include "settings/settings_file.h"

namespace skelmir {
namespace {

using Values = std::array<double, 12>;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The order is that of the numbers in the text, a to f of the first map and then of the second.
// pairOf must keep the same order, or the cases would compare the wrong fields.
Values valuesOf(const MapPair& p) {
    return {p.first.a,  p.first.b,  p.first.c,  p.first.d,  p.first.e,  p.first.f,
            p.second.a, p.second.b, p.second.c, p.second.d, p.second.e, p.second.f};
}

MapPair pairOf(const Values& v) {
    return {{v[0], v[1], v[2], v[3], v[4], v[5]}, {v[6], v[7], v[8], v[9], v[10], v[11]}};
}

// Compared bit for bit, so -0 and 0 differ.
void expectSameValues(const Values& actual, const Values& expected, const std::string& what) {
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << what << ": value " << i + 1 << " is " << actual[i] << ", expected " << expected[i];
    }
}

// What a pair holds before the parse, to see whether it was left alone.
constexpr Values kBefore = {91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102};

// Starting from kBefore tells a refused text from one that reads as zeros: a refusal gives 91 to
// 102 back, while twelve empty numbers give twelve zeros.
MapPair parsed(const std::string& text) {
    MapPair pair = pairOf(kBefore);
    parseMapPair(pair, text.c_str());
    return pair;
}

std::string formatted(const MapPair& pair) {
    char out[kMapPairTextSize];
    formatMapPair(pair, out);
    return out;
}

// A case that expects kBefore expects its text to be refused.
struct ParseCase {
    const char* name;
    std::string text;
    Values expected;
};

const Values kOneToTwelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Eleven commas before ';' make twelve empty numbers that read as 0, so that text is accepted,
// whereas 5000 commas make 5001 numbers and are refused. Blanks vanish before a number is read, so
// "1 0" is 10, but a tab behind digits ends the number, so 2, tab, 9 is 2. The cut to nine
// characters comes before the conversion: "1.0000000e5" loses its exponent and reads as 1.
TEST(ParseMapPair, ReadsTwelveNumbersOrLeavesThePair) {
    const ParseCase cases[] = {
        {"twelve numbers", "1,2,3,4,5,6,7,8,9,10,11,12;", kOneToTwelve},
        {"text after ';' ignored", "1,2,3,4,5,6,7,8,9,10,11,12;,13,14 junk", kOneToTwelve},
        {"eleven numbers", "1,2,3,4,5,6,7,8,9,10,11;", kBefore},
        {"thirteen numbers", "1,2,3,4,5,6,7,8,9,10,11,12,13;", kBefore},
        {"many commas", std::string(5000, ',') + ";", kBefore},
        {"commas only", ",,,,,,,,,,,;", {}},
        {"begins with ';'", ";1,2,3,4,5,6,7,8,9,10,11,12;", kBefore},
        {"empty text", "", kBefore},
        {"blanks anywhere", "  1 ,2 , 3,4,5,6,7,8,9,1 0,11,1 2 ;", kOneToTwelve},
        {"blank inside a number", "0. 5,2,3,4,5,6,7,8,9,10,11,12;", {0.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"tab before, tab after digits", "\t1,2\t9,3,4,5,6,7,8,9,10,11,12;", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"exponent, letters, trailing letters, sign",
         "1e-3,abc,0.5abc,-0.5000,5,6,7,8,9,10,11,12;",
         {0.001, 0, 0.5, -0.5, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"inf, nan and hexadecimal are no numbers",
         "inf,-inf,nan,0x1p3,5,6,7,8,9,10,11,12;",
         {0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"out of range",
         "1e999,-1e999,1e-999,-1e-999,5,6,7,8,9,10,11,12;",
         {kInf, -kInf, 0.0, -0.0, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Missing ';': the end of the text closes the last number.
        {"no ';', twelve numbers", "1,2,3,4,5,6,7,8,9,10,11,12", kOneToTwelve},
        {"no ';', eleven numbers", "1,2,3,4,5,6,7,8,9,10,11", kBefore},
        {"no ';', last value cut short", "1,2,3,4,5,6,7,8,9,10,11,0.12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0.12}},
        // Tokens longer than nine characters keep their first nine.
        {"ten-character tokens as saved",
         "10000.0000,-1000.0000,3,4,5,6,7,8,9,10,11,12;",
         {10000, -1000, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"long tokens cut",
         "123456789012,0.123456789,1234567.8912,4,5,6,7,8,9,10,11,12345678901234;",
         {123456789, 0.1234567, 1234567.8, 4, 5, 6, 7, 8, 9, 10, 11, 123456789}},
        {"blanks do not count toward nine",
         "1 2 3 4 5 6 7 8 9 0,2,3,4,5,6,7,8,9,10,11,12;",
         {123456789, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"exponent cut off", "1.0000000e5,2,3,4,5,6,7,8,9,10,11,12;", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"5000-digit tokens",
         std::string(5000, '7') + ",2,3,4,5,6,7,8,9,10,11," + std::string(5000, 'x') + ";",
         {777777777, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}},
    };
    for (const ParseCase& c : cases) expectSameValues(valuesOf(parsed(c.text)), c.expected, c.name);
}

TEST(FormatMapPair, DefaultsRoundTripWithTwoBlanksAdded) {
    for (const char* text : kDefaultMapPairTexts) {
        MapPair pair{};
        parseMapPair(pair, text);
        std::string expected = text;
        std::size_t sixthComma = 0;
        // Each find starts one past the comma before it, so after six rounds sixthComma is the
        // index just behind the sixth comma, where the second map's numbers begin.
        for (int i = 0; i < 6; ++i) sixthComma = expected.find(',', sixthComma) + 1;
        expected.insert(sixthComma, "  ");
        const std::string out = formatted(pair);
        EXPECT_EQ(out, expected);

        // Starting from kBefore makes a refused second parse show up as 91 to 102.
        MapPair again = pairOf(kBefore);
        parseMapPair(again, out.c_str());
        expectSameValues(valuesOf(again), valuesOf(pair), text);
    }
}

TEST(FormatMapPair, WritesFourDecimalsThatReadBack) {
    // 1.00005 becomes 1.0001 because its nearest double lies just above the tie, and the small
    // negative value keeps its sign as -0.0000.
    const MapPair pair = pairOf({0.28867513, -0.0, -0.00004, 10000, -1000, 123456.78912, 1.00005, 2.5e-5, kInf, -kInf,
                                 std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()});
    const std::string out = formatted(pair);
    EXPECT_EQ(out,
              "0.2887,-0.0000,-0.0000,10000.0000,-1000.0000,123456.7891,  "
              "1.0001,0.0000,inf,-inf,nan,-nan;");
    // Read back: four decimals, ten-character tokens cut to nine, and the
    // non-finite values, which are no numbers, as 0.
    expectSameValues(valuesOf(parsed(out)), {0.2887, -0.0, -0.0, 10000, -1000, 123456.78, 1.0001, 0, 0, 0, 0, 0},
                     "read back");
}

TEST(FormatMapPair, CutsAnOverlongTextWithoutWritingPastTheBuffer) {
    // Each number takes 315 characters: a sign, 309 digits, the point and four decimals. Twelve of
    // them with twelve separators and two blanks come to 3794.
    const double huge = -std::numeric_limits<double>::max();
    const MapPair pair = pairOf({huge, huge, huge, huge, huge, huge, huge, huge, huge, huge, huge, huge});

    // The whole text, as printf writes it.
    std::string whole;
    for (int i = 0; i < 12; ++i) {
        char number[400];
        std::snprintf(number, sizeof number, "%.4f", huge);
        whole += number;
        whole += i == 11 ? ";" : i == 5 ? ",  " : ",";
    }
    ASSERT_GT(whole.size(), std::size_t{kMapPairTextSize});

    // Char arrays need no padding between them, so a write past out lands in after, where it would
    // change a '#'.
    struct Guarded {
        char out[kMapPairTextSize];
        char after[64];
    } guarded;
    std::memset(&guarded, '#', sizeof guarded);
    formatMapPair(pair, guarded.out);
    // Reading out as a C string also checks where the NUL is: it takes the last byte, behind size
    // - 1 characters of text.
    EXPECT_EQ(std::string(guarded.out), whole.substr(0, kMapPairTextSize - 1));
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(sizeof guarded.after, '#'));
}

// A host may switch the process to a locale with ',' as decimal point.
TEST(MapPairText, IgnoresTheProcessLocale) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "emscripten's C library has no locale with another decimal point";
#endif
    // Copied, since a later setlocale call may overwrite the string that this query returns.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
#ifdef _WIN32
    // The C runtime's locales have Windows names there.
    const char* const german = "German_Germany.1252";
#else
    const char* const german = "de_DE.UTF-8";
#endif
    if (std::setlocale(LC_ALL, german) == nullptr) GTEST_SKIP() << "locale " << german << " not installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string localeText = probe;
    // Both conversions run while the locale is switched, and the checks wait until it is restored:
    // a failing ASSERT leaves the test at once and would pass the locale on to later tests.
    const MapPair pair = parsed(kDefaultMapPairTexts[0]);
    const std::string out = formatted(pair);
    std::setlocale(LC_ALL, previous.c_str());

    ASSERT_EQ(localeText, "0,5");  // the locale is really in force
    EXPECT_EQ(pair.first.a, 0.5);
    EXPECT_EQ(pair.first.b, 0.2887);
    EXPECT_EQ(out.substr(0, 14), "0.5000,0.2887,");
}

}  // namespace
}  // namespace skelmir
