// The portable profile-string functions: what hand-written settings files
// rely on when read, and that writing keeps every other byte and never
// leaves a broken file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "platform/profile_fault.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr char kGuard = '#';

// Reads through a buffer followed by guard bytes, checking that nothing past
// `size` is touched and that the result counts the characters copied.
std::string get(const std::string& path, const char* section, const char* key,
                const char* defaultValue = "DEF", std::uint32_t size = 1024) {
    std::vector<char> buffer(size + 16, kGuard);
    const std::uint32_t n =
        GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size, path.c_str());
    for (std::size_t i = size; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kGuard) << "written past the buffer at " << i;
    }
    if (size == 0) {
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(buffer[0], kGuard);
        return "";
    }
    EXPECT_LT(n, size);
    EXPECT_EQ(n, std::strlen(buffer.data()));
    return std::string(buffer.data(), n);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* expected;
};

TEST(ProfileRead, FindsValuesAsHandWrittenFilesMeanThem) {
    const ReadCase cases[] = {
        {"names ignore letter case", "[skelmir ARC]\r\nw1=abc\r\n", "Skelmir Arc", "W1", "abc"},
        {"blanks and tabs around names, values and inside brackets",
         " \t[ \tSkelmir Arc\t ] \r\n \t W1 \t=\t a b \t\r\n", "Skelmir Arc", "W1", "a b"},
        {"requested names are trimmed too", "[S]\nK=v\n", " S\t", "\tK ", "v"},
        {"names match whole: longer key", "[S]\nW10=x\nW=y\n", "S", "W1", "DEF"},
        {"names match whole: shorter section", "[Skelmir Arc]\nW1=x\n", "Skelmir", "W1", "DEF"},
        {"double quotes removed, inside kept", "[S]\nK=\" a;b \"\n", "S", "K", " a;b "},
        {"single quotes removed", "[S]\nK='x'\n", "S", "K", "x"},
        {"mismatched quotes kept", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        {"a lone quote is kept", "[S]\nK=\"\n", "S", "K", "\""},
        {"two quotes make an empty value", "[S]\nK=''\n", "S", "K", ""},
        {"';' in a value is part of it", "[S]\nK=1;2 ; 3;\n", "S", "K", "1;2 ; 3;"},
        {"split at the first '='", "[S]\nK = a=b\n", "S", "K", "a=b"},
        {"a ';' line is a key nobody asks for", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
        {"...but it is one", "[S]\n;K=1\n", "S", ";K", "1"},
        {"a line without '=' is ignored", "[S]\nK\nK=2\n", "S", "K", "2"},
        {"only a line without '='", "[S]\nK\n", "S", "K", "DEF"},
        {"empty value is present", "[S]\nK=\n", "S", "K", ""},
        {"blank value is present", "[S]\nK= \t\n", "S", "K", ""},
        {"first of duplicate keys", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        {"only the first duplicate section is searched", "[S]\nA=1\n[T]\nB=2\n[s]\nB=3\nA=4\n",
         "S", "B", "DEF"},
        {"first duplicate section's key", "[S]\nA=1\n[T]\nB=2\n[s]\nB=3\nA=4\n", "S", "A", "1"},
        {"keys before any section belong to none", "K=0\n[S]\nK=1\n", "S", "K", "1"},
        {"key of another section", "[T]\nK=1\n[S]\nL=2\n", "S", "K", "DEF"},
        {"lone CR ends lines", "[S]\rA=1\rK=cr\rL=x", "S", "K", "cr"},
        {"LF ends lines", "[S]\nA=1\nK=lf\n", "S", "K", "lf"},
        {"CRLF ends lines", "[S]\r\nA=1\r\nK=crlf\r\n", "S", "K", "crlf"},
        {"mixed line ends", "[S]\r\r\nA=1\n\rK=mix\r\n", "S", "K", "mix"},
        {"last line without a line end", "[S]\nK=last", "S", "K", "last"},
        {"text after the closing bracket", "[S] ; note\nK=1\n", "S", "K", "1"},
        {"a NUL ends the line's content", std::string("[S]\nK=ab\0cd\nL=2\n", 16), "S", "K", "ab"},
        {"lines after a NUL still count", std::string("[S]\nK=ab\0cd\nL=2\n", 16), "S", "L", "2"},
        {"empty file", "", "S", "K", "DEF"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        EXPECT_EQ(get(path, c.section, c.key), c.expected);
    }
}

TEST(ProfileRead, CutsToTheBufferAndCountsWhatItCopied) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFile(path, "[S]\nK=abcdef\n");
    EXPECT_EQ(get(path, "S", "K", "DEF", 7), "abcdef");
    EXPECT_EQ(get(path, "S", "K", "DEF", 4), "abc");
    EXPECT_EQ(get(path, "S", "K", "DEF", 1), "");
    EXPECT_EQ(get(path, "S", "K", "DEF", 0), "");  // writes nothing
    // The default is cut the same way; NULL reads as "".
    EXPECT_EQ(get(path, "S", "missing", "defaults", 4), "def");
    EXPECT_EQ(get(path, "S", "missing", nullptr), "");
}

TEST(ProfileRead, GivesTheDefaultWhereThereIsNoFileToRead) {
    TempDir dir;
    writeFile(dir.file("plain"), "[S]\nK=1\n");
    mkdir(dir.file("folder").c_str(), 0755);
    mkfifo(dir.file("fifo").c_str(), 0644);  // must not hang waiting for a writer
    for (const std::string& path :
         {dir.file("missing.ini"), dir.file("nofolder/settings.ini"), dir.file("folder"),
          dir.file("plain/settings.ini"), dir.file("fifo")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(path, "S", "K", "dflt"), "dflt");
    }
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", nullptr, 0, dir.file("plain").c_str()),
              0u);
}

TEST(ProfileRead, SurvivesHugeValuesHugeFilesAndGarbage) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");

    const std::string value(100 * 1024, 'v');
    writeFile(path, "[S]\nK=" + value + "\nL=after\n");
    EXPECT_EQ(get(path, "S", "K"), value.substr(0, 1023));
    EXPECT_EQ(get(path, "S", "K", "DEF", 200 * 1024), value);
    EXPECT_EQ(get(path, "S", "L"), "after");

    // Lines of all lengths across the reader's chunks; the key at the end.
    std::string big = "[S]\n";
    for (int i = 0; i < 50000; ++i) big += "key" + std::to_string(i) + "=" + std::string(i % 97, 'x') + "\n";
    big += "K=found";
    writeFile(path, big);
    EXPECT_EQ(get(path, "S", "K"), "found");

    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        std::string garbage(64 * 1024, '\0');
        for (char& c : garbage) c = static_cast<char>(rng());
        if (round % 2 == 1) garbage = "[S]\nK=" + garbage;
        writeFile(path, garbage);
        get(path, "S", "K", "DEF", 10);  // checks bounds and the count
        get(path, "S", "K", "DEF", 70 * 1024);
    }
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;  // nullptr deletes the key
    std::string after;
};

TEST(ProfileWrite, ChangesOnlyTheKeyItWrites) {
    const std::string keep =
        "; settings\r\n[Other]\r\nW1=other\r\n\r\n[Skelmir Arc]\r\n  w1 = old ;x\r\nSET1=1\r\n"
        "\r\n[Last]\r\nZ=1";
    const WriteCase cases[] = {
        {"replaced in place, spelling and other bytes kept", keep, "skelmir arc", "W1", "  new  ",
         "; settings\r\n[Other]\r\nW1=other\r\n\r\n[Skelmir Arc]\r\nw1=new\r\nSET1=1\r\n"
         "\r\n[Last]\r\nZ=1"},
        {"replaced on a last line without a line end", keep, "Last", "z", "2",
         "; settings\r\n[Other]\r\nW1=other\r\n\r\n[Skelmir Arc]\r\n  w1 = old ;x\r\nSET1=1\r\n"
         "\r\n[Last]\r\nZ=2"},
        {"appended behind the section's last key", keep, "Skelmir Arc", "SET2", "2",
         "; settings\r\n[Other]\r\nW1=other\r\n\r\n[Skelmir Arc]\r\n  w1 = old ;x\r\nSET1=1\r\n"
         "SET2=2\r\n\r\n[Last]\r\nZ=1"},
        {"appended to a last section without a line end", keep, "Last", "Y", "0",
         "; settings\r\n[Other]\r\nW1=other\r\n\r\n[Skelmir Arc]\r\n  w1 = old ;x\r\nSET1=1\r\n"
         "\r\n[Last]\r\nZ=1\r\nY=0\r\n"},
        {"section appended after a separating line end", keep, "New", "K", "v",
         keep + "\r\n[New]\r\nK=v\r\n"},
        {"LF file stays LF, comment of the next section stays with it",
         "[A]\nx=1\n\n; about B\n[B]\ny=2\n", "A", "z", "3",
         "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
        {"key behind a header with nothing else", "[A]\n\n[B]\n", "A", "k", "v",
         "[A]\nk=v\n\n[B]\n"},
        {"CR file stays CR", "[A]\rx=1\r", "A", "z", "3", "[A]\rx=1\rz=3\r"},
        {"section appended to a file ending in a line end", "[A]\nx=1\n", "B", "k", "v",
         "[A]\nx=1\n[B]\nk=v\n"},
        {"empty file gets CRLF", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {"only the first duplicate key changes", "[A]\nk=1\nK=2\n", "A", "K", "3",
         "[A]\nk=3\nK=2\n"},
        {"only the first duplicate section is used", "[A]\nx=1\n[B]\n[A]\nk=2\n", "a", "k", "3",
         "[A]\nx=1\nk=3\n[B]\n[A]\nk=2\n"},
        {"garbage behind a NUL on the key's line goes",
         std::string("[A]\nk=1\0zz\nm=2\n", 15), "A", "k", "5", "[A]\nk=5\nm=2\n"},
        {"values keep ';' and '=' and lose outer blanks", "[A]\n", "A", "k", " \t1;2=3; \t",
         "[A]\nk=1;2=3;\n"},
        {"NULL value deletes the key's line", "[A]\nx=1\nk=2\ny=3\n", "A", "K", nullptr,
         "[A]\nx=1\ny=3\n"},
        {"deleting a missing key changes nothing", "[A]\nx=1\n", "A", "k", nullptr, "[A]\nx=1\n"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.before);
        EXPECT_NE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(folderEntries(dir.path().string()).size(), 1u) << "temporary file left";
    }
}

TEST(ProfileWrite, CreatesANewFileWithCrlfAndReadsBackWhatItWrote) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    const std::string longValue(100 * 1024, 'w');
    EXPECT_NE(WritePrivateProfileStringA("Skelmir Arc", "W1", "0.5000,1.0000;", path.c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("Skelmir Arc", "SET1", "331333133", path.c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("Skelmir Arc", "LONG", longValue.c_str(), path.c_str()), 0);
    EXPECT_EQ(readFile(path), "[Skelmir Arc]\r\nW1=0.5000,1.0000;\r\nSET1=331333133\r\nLONG=" +
                                  longValue + "\r\n");
    EXPECT_EQ(get(path, "Skelmir Arc", "W1"), "0.5000,1.0000;");
    EXPECT_EQ(get(path, "Skelmir Arc", "LONG", "", 200 * 1024), longValue);
}

TEST(ProfileWrite, KeepsTheFileItselfWhenNothingChanges) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFile(path, "[A]\nk=v\n");
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_NE(WritePrivateProfileStringA("A", "k", " v", path.c_str()), 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(readFile(path), "[A]\nk=v\n");
}

TEST(ProfileWrite, FindsTheFileLineEndAcrossReadChunks) {
    // The first CRLF straddles the reader's 4096-byte chunks.
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    const std::string first = "[A]" + std::string(4092, ' ');
    ASSERT_EQ(first.size(), 4095u);
    writeFile(path, first + "\r\nx=1");
    EXPECT_NE(WritePrivateProfileStringA("A", "y", "2", path.c_str()), 0);
    EXPECT_EQ(readFile(path), first + "\r\nx=1\r\ny=2\r\n");
}

TEST(ProfileWrite, RefusesWhatCouldNotBeReadBack) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    const std::string before = "[A]\nk=1\n";
    writeFile(path, before);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {nullptr, "k", "v"}, {"A", nullptr, "v"}, {"", "k", "v"},    {"A", " ", "v"},
        {"A]", "k", "v"},    {"A", "k=", "v"},    {"A", "[k", "v"},  {"A\n", "k", "v"},
        {"A", "k\r", "v"},   {"A", "k", "a\nb"},  {"A", "k", "a\rb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " / " +
                     (c.key ? c.key : "(null)"));
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(readFile(path), before);
    }
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "v", nullptr), 0);
}

TEST(ProfileWrite, KeepsPermissionBits) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFile(path, "[A]\nk=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_NE(WritePrivateProfileStringA("A", "k", "2", path.c_str()), 0);
    EXPECT_EQ(modeOf(path), 0640u);

    // A new file is created like any other: 0666 less the umask.
    const mode_t old = umask(027);
    const std::string fresh = dir.file("fresh.ini");
    const int result = WritePrivateProfileStringA("A", "k", "1", fresh.c_str());
    umask(old);
    EXPECT_NE(result, 0);
    EXPECT_EQ(modeOf(fresh), 0640u);
}

TEST(ProfileWrite, ReplacesTheFileALinkPointsTo) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string target = dir.file("real/settings.ini");
    writeFile(target, "[A]\nk=1\n");
    // A chain of links, the last one relative to its own folder.
    ASSERT_EQ(symlink("real/settings.ini", dir.file("link1").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("link1").c_str(), dir.file("link2").c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("A", "k", "2", dir.file("link2").c_str()), 0);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("link2").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat(dir.file("link1").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(target), "[A]\nk=2\n");
    EXPECT_EQ(folderEntries(dir.file("real")).size(), 1u);

    // A link to a file not there yet creates it, as opening it would.
    ASSERT_EQ(symlink("real/new.ini", dir.file("dangling").c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("A", "k", "3", dir.file("dangling").c_str()), 0);
    EXPECT_EQ(readFile(dir.file("real/new.ini")), "[A]\r\nk=3\r\n");
    ASSERT_EQ(lstat(dir.file("dangling").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "3", dir.file("loop").c_str()), 0);
}

TEST(ProfileWrite, ChangesNothingWhereThereIsNoFileToWrite) {
    TempDir dir;
    const std::string plain = dir.file("plain");
    writeFile(plain, "[A]\nk=1\n");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    for (const std::string& path : {dir.file("folder"), dir.file("nofolder/settings.ini"),
                                    plain + "/settings.ini", dir.file("fifo")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WritePrivateProfileStringA("A", "k", "2", path.c_str()), 0);
    }
    EXPECT_EQ(readFile(plain), "[A]\nk=1\n");
    struct stat info;
    EXPECT_NE(stat(dir.file("nofolder").c_str(), &info), 0) << "folders are not created";
    EXPECT_TRUE(folderEntries(dir.file("folder")).empty());
    EXPECT_EQ(folderEntries(dir.path().string()).size(), 3u);
}

TEST(ProfileWrite, ChangesNothingWithoutPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root is not held back by file modes";
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    const std::string before = "[A]\nk=1\n";
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    } cases[] = {
        {"read-only file", 0444, 0755},
        {"unreadable file is not overwritten", 0200, 0755},
        {"read-only folder", 0644, 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chmod(dir.path().c_str(), 0755);
        writeFile(path, before);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);
        EXPECT_EQ(WritePrivateProfileStringA("A", "k", "2", path.c_str()), 0);
        chmod(dir.path().c_str(), 0755);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(folderEntries(dir.path().string()).size(), 1u);
    }
}

// Fails the chosen step; for writeData only its second call, so part of
// the new content has already gone out.
ProfileWriteStep gFailingStep;
int gWriteCalls;
bool failChosenStep(ProfileWriteStep step) {
    if (step != gFailingStep) return false;
    if (step == ProfileWriteStep::writeData) return ++gWriteCalls == 2;
    return true;
}

TEST(ProfileWrite, AFailedWriteLeavesThePreviousFileWhole) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    std::string before = "[A]\r\nk=1\r\n";
    for (int i = 0; i < 2000; ++i) before += "pad" + std::to_string(i) + "=xxxxxxxx\r\n";
    ASSERT_GT(before.size(), 3u * 4096u);  // several chunks of output
    for (ProfileWriteStep step : {ProfileWriteStep::createTemp, ProfileWriteStep::writeData,
                                  ProfileWriteStep::syncTemp, ProfileWriteStep::replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        writeFile(path, before);
        gFailingStep = step;
        gWriteCalls = 0;
        setProfileFaultHook(failChosenStep);
        const int result = WritePrivateProfileStringA("A", "k", "2", path.c_str());
        setProfileFaultHook(nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(folderEntries(dir.path().string()), std::vector<std::string>{"settings.ini"});
    }
    // And without faults the same write goes through.
    EXPECT_NE(WritePrivateProfileStringA("A", "k", "2", path.c_str()), 0);
    EXPECT_EQ(get(path, "A", "k"), "2");
}

}  // namespace
}  // namespace skelmir
