// The private copy of a settings file: it reads as the original does, with
// the keys set, whatever the original's line ends or encoding, and the
// original is left byte for byte as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/base/host_error.h"
#include "host/session/settings_copy.h"
#include "host_test_support.h"
#include "platform/profile.h"

using namespace hosttest;
using skelmir::host::SettingsCopy;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string valueOf(const std::string& path, const char* key) {
    char buf[256];
    GetPrivateProfileStringA("Skelmir Arc", key, "(none)", buf, sizeof buf, path.c_str());
    return buf;
}

// ASCII text as UTF-16LE with its byte-order mark.
std::string utf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// A file with a comment, a duplicate key (the first one counts) and another
// section holding the same key, its lines ended by `eol`.
std::string withLineEnds(const char* eol) {
    const std::string text = "; mine\n[Skelmir Arc]\nSET1=123\nTESTMODE=0\nTESTMODE=0\n[Other]\nTESTMODE=7\n";
    std::string out;
    for (char c : text) out += c == '\n' ? std::string(eol) : std::string(1, c);
    return out;
}

TEST(SettingsCopy, ReadsAsTheOriginalWithTheKeysSet) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"LF", withLineEnds("\n")},
        {"CRLF", withLineEnds("\r\n")},
        {"lone CR", withLineEnds("\r")},
        {"UTF-16", utf16(withLineEnds("\r\n"))},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const std::string original = folder.file("mine.ini");
        std::ofstream(original, std::ios::binary) << c.bytes;
        SettingsCopy copy(original);
        copy.set("Skelmir Arc", "TESTMODE", "1");
        copy.set("Skelmir Arc", "TESTSET", "777");
        EXPECT_EQ(valueOf(copy.path(), "TESTMODE"), "1") << c.name;
        EXPECT_EQ(valueOf(copy.path(), "TESTSET"), "777") << c.name;
        EXPECT_EQ(valueOf(copy.path(), "SET1"), "123") << c.name;
        char other[16];
        GetPrivateProfileStringA("Other", "TESTMODE", "", other, sizeof other, copy.path().c_str());
        EXPECT_STREQ(other, "7") << c.name;
        EXPECT_EQ(readAll(original), c.bytes) << c.name;
    }
}

TEST(SettingsCopy, OfNoFileStartsEmptyAndAnUnreadableOneIsNamed) {
    SettingsCopy empty("");
    empty.set("Skelmir Arc", "TESTMODE", "1");
    EXPECT_EQ(valueOf(empty.path(), "TESTMODE"), "1");
    EXPECT_EQ(valueOf(empty.path(), "SET1"), "(none)");

    TempDir folder;
    const std::string missing = folder.file("missing.ini");
    try {
        SettingsCopy copy(missing);
        FAIL() << "a copy of a missing file";
    } catch (const skelmir::host::HostError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

}  // namespace
