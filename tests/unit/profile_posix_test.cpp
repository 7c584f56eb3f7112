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

// Fills the buffer before a read, so a place that still holds it afterwards counts as not written.
constexpr char kGuard = '#';

// Reads through a buffer followed by guard bytes, checking that nothing past
// `size` is touched and that the result counts the characters copied.
std::string get(const std::string& path, const char* section, const char* key, const char* defaultValue = "DEF",
                std::uint32_t size = 1024) {
    // The sixteen extra bytes catch an overrun and also give a size of 0 a real buffer, whose
    // first byte can then be checked.
    std::vector<char> buffer(size + 16, kGuard);
    const std::uint32_t n = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size, path.c_str());
    for (std::size_t i = size; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kGuard) << "written past the buffer at " << i;
    }
    // With no room even for the terminating NUL nothing may be written. The buffer then holds no
    // string, so this has to return before strlen reads it.
    if (size == 0) {
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(buffer[0], kGuard);
        return "";
    }
    // The NUL takes one of the size places, so at most size - 1 characters are counted. The strlen
    // check shows that the NUL stands right behind the last counted character.
    EXPECT_LT(n, size);
    EXPECT_EQ(n, std::strlen(buffer.data()));
    return std::string(buffer.data(), n);
}

// A folder that cannot be opened gives an empty list, just as an empty folder does. readdir
// promises no order, so callers compare the number of names, or a list with a single name in it.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // These two are the folder itself and its parent, which would upset the counts the tests
        // expect.
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

// UTF-16LE code units as bytes, and a whole file as text editors save
// "Unicode": those bytes behind the mark FF FE.
std::string units(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        // Low byte first: U+00E9 becomes E9 00. A character past U+FFFF is already two units in
        // the u16string, so U+1D11E comes out as 34 D8 1E DD.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// To lengthen a text that already has the mark, append units() to it; a second utf16() would put
// another FF FE in the middle of the file.
std::string utf16(const std::u16string& text) { return "\xFF\xFE" + units(text); }

// An unpaired surrogate as it stands in a broken file.
const std::string kHighAlone = units(std::u16string(1, char16_t{0xD800}));
const std::string kLowAlone = units(std::u16string(1, char16_t{0xDC00}));

// The mask drops the file type and keeps the permission bits together with the set-id and sticky
// bits. stat follows links, so for a link this is the mode of its target.
mode_t modeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The file is a std::string so that it can hold NUL bytes. An expected "DEF" is the default that
// get passes, which means that the key must not be found, while "" means that it is there and
// empty.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* expected;
};

// The cases share one path that is rewritten each time, so a read has to see the file as it is now
// and not as an earlier case left it.
template <std::size_t N>
void expectReads(const ReadCase (&cases)[N]) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        EXPECT_EQ(get(path, c.section, c.key), c.expected);
    }
}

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
        {"only the first duplicate section is searched", "[S]\nA=1\n[T]\nB=2\n[s]\nB=3\nA=4\n", "S", "B", "DEF"},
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
        {"a UTF-8 mark is part of line 1, hiding its header", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "DEF"},
        {"...and harmless on a line of its own", "\xEF\xBB\xBF\r\n[S]\r\nK=1\r\n", "S", "K", "1"},
    };
    expectReads(cases);
}

// The value has six characters, so a size of 7 is the exact fit with the NUL. A size of 4 leaves
// room for three characters, and a size of 1 for the NUL alone.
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

// The file is missing, so each call falls back to its default. Spaces at the end go, but a tab
// stays and shields what is before it: "1 2", space, tab, space loses just the last space. Blanks
// at the front are kept.
TEST(ProfileRead, DropsTrailingSpacesOfTheDefault) {
    TempDir dir;
    const std::string missing = dir.file("missing.ini");
    const struct {
        const char* defaultValue;
        std::uint32_t size;
        const char* expected;
    } cases[] = {
        {"12  ", 10, "12"},        {"  12  ", 10, "  12"}, {"12\t", 10, "12\t"},
        {"1 2 \t ", 10, "1 2 \t"}, {"   ", 10, ""},        {"123456789  ", 6, "12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultValue);
        EXPECT_EQ(get(missing, "S", "K", c.defaultValue, c.size), c.expected);
    }
    // A key that is there is not affected: its value is taken as it stands.
    writeFile(dir.file("plain.ini"), "[S]\nK='1  '\n");
    // The quotes keep the two spaces inside the value, and the trimming meant for defaults must
    // not touch them.
    EXPECT_EQ(get(dir.file("plain.ini"), "S", "K", "x  "), "1  ");
}

TEST(ProfileRead, GivesTheDefaultWhereThereIsNoFileToRead) {
    TempDir dir;
    writeFile(dir.file("plain"), "[S]\nK=1\n");
    mkdir(dir.file("folder").c_str(), 0755);
    mkfifo(dir.file("fifo").c_str(), 0644);  // must not hang waiting for a writer
    // In order: a missing file, a missing folder, a folder in place of the file, a plain file used
    // as a folder, and a fifo. Opening a fifo for reading normally blocks until somebody opens it
    // for writing.
    for (const std::string& path : {dir.file("missing.ini"), dir.file("nofolder/settings.ini"), dir.file("folder"),
                                    dir.file("plain/settings.ini"), dir.file("fifo")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(path, "S", "K", "dflt"), "dflt");
    }
    // The key exists here, so the call does find a value, yet with a size of 0 it must return 0
    // without using the null buffer.
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", nullptr, 0, dir.file("plain").c_str()), 0u);
}

// Covers a value far larger than the usual buffer, a file of 50000 keys and random bytes. For the
// random bytes no particular value is expected; the checks inside get are the test.
TEST(ProfileRead, SurvivesHugeValuesHugeFilesAndGarbage) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");

    const std::string value(100 * 1024, 'v');
    writeFile(path, "[S]\nK=" + value + "\nL=after\n");
    // The default size of 1024 holds 1023 characters and the NUL.
    EXPECT_EQ(get(path, "S", "K"), value.substr(0, 1023));
    EXPECT_EQ(get(path, "S", "K", "DEF", 200 * 1024), value);
    // The long line has to be skipped as one line, however much of it was copied, for the key
    // behind it to be found.
    EXPECT_EQ(get(path, "S", "L"), "after");

    // Lines of all lengths across the reader's chunks; the key at the end.
    std::string big = "[S]\n";
    // The value lengths run from 0 to 96 and start over, so line ends fall at ever different
    // places within a chunk. None of these names equals K, because names must match whole.
    for (int i = 0; i < 50000; ++i) big += "key" + std::to_string(i) + "=" + std::string(i % 97, 'x') + "\n";
    big += "K=found";
    writeFile(path, big);
    EXPECT_EQ(get(path, "S", "K"), "found");

    // The fixed seed gives the same bytes in each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        std::string garbage(64 * 1024, '\0');
        for (char& c : garbage) c = static_cast<char>(rng());
        // Odd rounds make the garbage start as the value of K, which sends it through the copying;
        // even rounds leave it to the search for the section.
        if (round % 2 == 1) garbage = "[S]\nK=" + garbage;
        writeFile(path, garbage);
        get(path, "S", "K", "DEF", 10);  // checks bounds and the count
        get(path, "S", "K", "DEF", 70 * 1024);
    }
}

// The field after is the complete file, so a change to some other byte fails the case as well.
struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;  // nullptr deletes the key
    std::string after;
};

TEST(ProfileWrite, ChangesOnlyTheKeyItWrites) {
    // The last line has no line end on purpose: what is appended behind it must first close that
    // line.
    const std::string keep =
        "; settings\r\n[Other]\r\nW1=other\r\n\r\n[Skelmir Arc]\r\n  w1 = old ;x\r\nSET1=1\r\n"
        "\r\n[Last]\r\nZ=1";
    // A replaced line is written anew as name=value. The name keeps the file's spelling, but the
    // blanks around it go, so "  w1 = old ;x" turns into "w1=new". A new key goes behind the last
    // key of its section and before the empty lines, which leaves a comment above the next header
    // next to that header. New lines take the line end the file already uses, and CRLF if it has
    // none. Both reading and writing use the first of duplicate sections, so a key added there is
    // the one found later.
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
        {"section appended after a separating line end", keep, "New", "K", "v", keep + "\r\n[New]\r\nK=v\r\n"},
        {"LF file stays LF, comment of the next section stays with it", "[A]\nx=1\n\n; about B\n[B]\ny=2\n", "A", "z",
         "3", "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
        {"key behind a header with nothing else", "[A]\n\n[B]\n", "A", "k", "v", "[A]\nk=v\n\n[B]\n"},
        {"CR file stays CR", "[A]\rx=1\r", "A", "z", "3", "[A]\rx=1\rz=3\r"},
        {"section appended to a file ending in a line end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"empty file gets CRLF", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {"only the first duplicate key changes", "[A]\nk=1\nK=2\n", "A", "K", "3", "[A]\nk=3\nK=2\n"},
        {"only the first duplicate section is used", "[A]\nx=1\n[B]\n[A]\nk=2\n", "a", "k", "3",
         "[A]\nx=1\nk=3\n[B]\n[A]\nk=2\n"},
        {"garbage behind a NUL on the key's line goes", std::string("[A]\nk=1\0zz\nm=2\n", 15), "A", "k", "5",
         "[A]\nk=5\nm=2\n"},
        {"values keep ';' and '=' and lose outer blanks", "[A]\n", "A", "k", " \t1;2=3; \t", "[A]\nk=1;2=3;\n"},
        {"NULL value deletes the key's line", "[A]\nx=1\nk=2\ny=3\n", "A", "K", nullptr, "[A]\nx=1\ny=3\n"},
        {"deleting a missing key changes nothing", "[A]\nx=1\n", "A", "k", nullptr, "[A]\nx=1\n"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.before);
        // Nonzero means success, and that includes deleting a key that is not there.
        EXPECT_NE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(folderEntries(dir.path()).size(), 1u) << "temporary file left";
    }
}

// The first call creates both the file and the section, and the next two append, so the keys stand
// in the order of the calls.
TEST(ProfileWrite, CreatesANewFileWithCrlfAndReadsBackWhatItWrote) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    const std::string longValue(100 * 1024, 'w');
    EXPECT_NE(WritePrivateProfileStringA("Skelmir Arc", "W1", "0.5000,1.0000;", path.c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("Skelmir Arc", "SET1", "331333133", path.c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("Skelmir Arc", "LONG", longValue.c_str(), path.c_str()), 0);
    EXPECT_EQ(readFile(path), "[Skelmir Arc]\r\nW1=0.5000,1.0000;\r\nSET1=331333133\r\nLONG=" + longValue + "\r\n");
    EXPECT_EQ(get(path, "Skelmir Arc", "W1"), "0.5000,1.0000;");
    // The default buffer of 1024 would cut this value of 102400 characters, hence the larger size.
    EXPECT_EQ(get(path, "Skelmir Arc", "LONG", "", 200 * 1024), longValue);
}

// " v" loses its blank and equals the value in the file. Replacing the file by a new one would
// give it another inode number, so an equal number shows that the old file stayed in place.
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
    // A header of 3 characters and 4092 spaces makes 4095 bytes. The CR is then the last byte of
    // the first chunk and the LF the first byte of the second. Judged by the CR alone, the file
    // would seem to use lone CRs and the new line would end in one.
    const std::string first = "[A]" + std::string(4092, ' ');
    ASSERT_EQ(first.size(), 4095u);
    writeFile(path, first + "\r\nx=1");
    EXPECT_NE(WritePrivateProfileStringA("A", "y", "2", path.c_str()), 0);
    EXPECT_EQ(readFile(path), first + "\r\nx=1\r\ny=2\r\n");
}

// Each of these would change the structure of the file or could not be found again. A key "k="
// would be split at its first '=' and read as "k", a key "[k" would look like a header, a ']'
// would close the section name early, and a line end in a name or value would begin a new line.
// Empty and blank names are refused along with null ones.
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
        {nullptr, "k", "v"}, {"A", nullptr, "v"}, {"", "k", "v"},     {"A", " ", "v"},
        {"A]", "k", "v"},    {"A", "k=", "v"},    {"A", "[k", "v"},   {"A\n", "k", "v"},
        {"A", "k\r", "v"},   {"A", "k", "a\nb"},  {"A", "k", "a\rb"},
    };
    for (const auto& c : cases) {
        // A null pointer must not reach std::string or operator+, so it is shown as "(null)".
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " / " + (c.key ? c.key : "(null)"));
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(readFile(path), before);
    }
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "v", nullptr), 0);
}

TEST(ProfileWrite, KeepsPermissionBits) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "emscripten's file system under node keeps no umask";
#endif
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFile(path, "[A]\nk=1\n");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // with default permissions would be noticed.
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
    // The file and the links lie in different folders, so the count of entries in real shows
    // whether something was left beside the target.
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string target = dir.file("real/settings.ini");
    writeFile(target, "[A]\nk=1\n");
    // A chain of links, the last one relative to its own folder.
    ASSERT_EQ(symlink("real/settings.ini", dir.file("link1").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("link1").c_str(), dir.file("link2").c_str()), 0);
    EXPECT_NE(WritePrivateProfileStringA("A", "k", "2", dir.file("link2").c_str()), 0);
    struct stat info;
    // lstat looks at the link itself, where stat would follow it. If the new file had been put in
    // place of link2 or link1, that name would now be a regular file and the target would still
    // hold k=1.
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

    // This link points to itself, so there is no end to follow it to, and the write must give up
    // and return 0.
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "3", dir.file("loop").c_str()), 0);
}

TEST(ProfileWrite, ChangesNothingWhereThereIsNoFileToWrite) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "emscripten's file system under node opens a fifo as a file";
#endif
    TempDir dir;
    const std::string plain = dir.file("plain");
    writeFile(plain, "[A]\nk=1\n");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // None of these paths can be written as a file: a folder, a file in a folder that does not
    // exist, a file used as a folder, and a fifo.
    for (const std::string& path :
         {dir.file("folder"), dir.file("nofolder/settings.ini"), plain + "/settings.ini", dir.file("fifo")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WritePrivateProfileStringA("A", "k", "2", path.c_str()), 0);
    }
    EXPECT_EQ(readFile(plain), "[A]\nk=1\n");
    struct stat info;
    EXPECT_NE(stat(dir.file("nofolder").c_str(), &info), 0) << "folders are not created";
    EXPECT_TRUE(folderEntries(dir.file("folder")).empty());
    // The three are plain, folder and fifo; a fourth would be a leftover of a refused write.
    EXPECT_EQ(folderEntries(dir.path()).size(), 3u);
}

// The modes take away one permission at a time. A read-only file could still be replaced by
// renaming another over it, since that needs write permission for the folder alone, yet it must be
// refused. A file that can be written but not read must not be replaced either, because its other
// keys would be lost. In a read-only folder no temporary file can be created.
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
        // The permissions come back before the checks, since a file with mode 0200 could not be
        // read to compare it.
        chmod(dir.path().c_str(), 0755);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
    }
}

TEST(ProfileUtf16, ReadsUtf16FilesInUtf8) {
    // Values come back in UTF-8: U+00E9 as C3 A9, and an unpaired surrogate as EF BF BD, which is
    // U+FFFD. Some literals are split, as in "\xC3\xBC" "ber", because b and e are hexadecimal
    // digits and would otherwise be taken into the escape. An odd byte at the end is half a code
    // unit, so the "3" behind "12" does not count.
    const ReadCase cases[] = {
        {"ASCII as in a narrow file", utf16(u"[Skelmir Arc]\r\nSET1=123\r\n"), "Skelmir Arc", "SET1", "123"},
        {"blanks, quotes, letter case, LF", utf16(u" [ skelmir ARC ]\n set1 = \"1 2\" \n"), "Skelmir Arc", "SET1",
         "1 2"},
        {"non-ASCII text in UTF-8", utf16(u"[S]\rK=caf\u00e9 \U0001D11E\r"), "S", "K", "caf\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"non-ASCII names", utf16(u"[\u00c4rc]\r\n\u00fcber=1\r\n"), "\xC3\x84rc",
         "\xC3\xBC"
         "ber",
         "1"},
        {"unpaired surrogates read as U+FFFD",
         utf16(u"[S]\r\nK=a") + kHighAlone + units(u"b") + kLowAlone + units(u"c\r\n"), "S", "K",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c"},
        {"a surrogate pair is one character", utf16(u"[S]\r\nK=") + kHighAlone + kLowAlone, "S", "K",
         "\xF0\x90\x80\x80"},
        {"high surrogate ending the file", utf16(u"[S]\r\nK=x") + kHighAlone, "S", "K", "x\xEF\xBF\xBD"},
        {"an odd last byte is ignored", utf16(u"[S]\r\nK=12") + "3", "S", "K", "12"},
        {"a NUL ends the line's content", utf16(std::u16string(u"[S]\nK=ab\0cd\nL=2\n", 16)), "S", "K", "ab"},
        {"lines after a NUL still count", utf16(std::u16string(u"[S]\nK=ab\0cd\nL=2\n", 16)), "S", "L", "2"},
        {"the mark alone", utf16(u""), "S", "K", "DEF"},
        {"half a mark is a narrow file", "\xFF", "S", "K", "DEF"},
    };
    expectReads(cases);
}

TEST(ProfileUtf16, WritesUtf16FilesBackInUtf16KeepingEveryOtherCharacter) {
    // Holds characters outside ASCII in a comment and in another section's value, so a write that
    // damaged text it only has to carry along would be seen.
    const std::string keep = utf16(
        u"; \u00e9t\u00e9\r\n[Other]\r\nk=\U0001D11E\r\n\r\n[S]\r\n  k = old\r\n"
        u"B=2\r\n\r\n[Last]\r\nZ=1");
    // Unpaired surrogates are kept as they are when the file is written, although a read shows
    // them as U+FFFD, so the old text cannot have gone through UTF-8 and back. In the last case
    // the new line goes in front of the odd byte "!": behind it, the code units of the new line
    // would start at an odd offset and be read wrongly.
    const WriteCase cases[] = {
        {"replaced in place", keep, "s", "K", " new ",
         utf16(u"; \u00e9t\u00e9\r\n[Other]\r\nk=\U0001D11E\r\n\r\n[S]\r\nk=new\r\nB=2\r\n\r\n[Last]\r\nZ=1")},
        {"appended behind the section's last key", keep, "S", "C", "3",
         utf16(u"; \u00e9t\u00e9\r\n[Other]\r\nk=\U0001D11E\r\n\r\n[S]\r\n  k = old\r\nB=2\r\nC=3\r\n"
               u"\r\n[Last]\r\nZ=1")},
        {"section appended after a separating line end", keep, "New", "k", "v", keep + units(u"\r\n[New]\r\nk=v\r\n")},
        {"NULL value deletes the key's line", keep, "S", "k", nullptr,
         utf16(u"; \u00e9t\u00e9\r\n[Other]\r\nk=\U0001D11E\r\n\r\n[S]\r\nB=2\r\n\r\n[Last]\r\nZ=1")},
        {"LF file stays LF", utf16(u"[A]\nx=1\n\n[B]\n"), "A", "y", "2", utf16(u"[A]\nx=1\ny=2\n\n[B]\n")},
        {"the mark alone gets CRLF", utf16(u""), "A", "k", "v", utf16(u"[A]\r\nk=v\r\n")},
        {"UTF-8 names and values become UTF-16", utf16(u""), "\xC3\x84rc",
         "\xC3\xBC"
         "ber",
         "\xE2\x82\xAC \xF0\x9D\x84\x9E", utf16(u"[\u00c4rc]\r\n\u00fcber=\u20ac \U0001D11E\r\n")},
        {"non-ASCII key matched as written", utf16(u"[S]\r\n\u00fcber=1\r\n"), "S",
         "\xC3\xBC"
         "ber",
         "2", utf16(u"[S]\r\n\u00fcber=2\r\n")},
        {"unpaired surrogates and an odd last byte stay as they were",
         utf16(u"[S]\r\nA=") + kLowAlone + units(u"x") + kHighAlone + "!", "S", "K", "1",
         utf16(u"[S]\r\nA=") + kLowAlone + units(u"x") + kHighAlone + units(u"\r\nK=1\r\n") + "!"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.before);
        EXPECT_NE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(readFile(path), c.after);
        // A deleted key has no value to read back. For the others the outer spaces are taken off
        // first, as the write does, so " new " is compared as "new".
        if (c.value != nullptr) {
            std::string value = c.value;
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of(' ') + 1);
            EXPECT_EQ(get(path, c.section, c.key), value);
        }
        EXPECT_EQ(folderEntries(dir.path()).size(), 1u) << "temporary file left";
    }
}

// Names and values arrive in UTF-8 and must be converted for a file with the FF FE mark. Bytes
// that are not valid UTF-8 have no UTF-16 form, so the write returns 0 and the file stays as it
// was.
TEST(ProfileUtf16, RefusesTextUtf16CannotHold) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    const std::string before = utf16(u"[S]\r\nK=1\r\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "K", "caf\xE9"},           // Latin-1, not UTF-8
        {"S", "K", "\xED\xA0\x80"},      // an encoded surrogate
        {"S", "K", "\xC0\xAF"},          // overlong
        {"S", "K", "\xF4\x90\x80\x80"},  // past U+10FFFF
        {"S", "\xC3", "1"},              // cut short
        {"\xFF", "K", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key + " / " + c.value);
        writeFile(path, before);
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(readFile(path), before);
    }
    // One entry after all the refused writes means that none of them left a temporary file.
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
}

TEST(ProfileUtf16, HandlesLargeAndBrokenUtf16Files) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");

    // Surrogate pairs and multi-byte characters across every chunk boundary.
    std::u16string text = u"[S]\r\n";
    for (int i = 0; i < 3000; ++i) {
        std::u16string line = u"k" + std::u16string(1, char16_t(u'0' + i % 10)) + u"=";
        // Each round adds 6 bytes, 4 for the surrogate pair and 2 for U+00E9. With 0 to 6 rounds a
        // line, the characters fall at changing offsets within the chunks.
        for (int j = 0; j < i % 7; ++j) line += u"\U0001D11E\u00e9";
        text += line + u"\r\n";
    }
    text += u"K=end";
    writeFile(path, utf16(text));
    EXPECT_EQ(get(path, "S", "K"), "end");
    // The first line named k6 is the one for i = 6, where 6 % 7 gives six repetitions. Later lines
    // named k6 have other lengths, so finding one of those would fail here.
    EXPECT_EQ(get(path, "S", "k6"), [] {
        std::string v;
        for (int j = 0; j < 6; ++j) v += "\xF0\x9D\x84\x9E\xC3\xA9";
        return v;
    }());
    EXPECT_NE(WritePrivateProfileStringA("S", "K", "new", path.c_str()), 0);
    // The text ends in "end", so dropping three code units and adding "new" gives the whole
    // expected file, with no line end added behind it.
    EXPECT_EQ(readFile(path), utf16(text.substr(0, text.size() - 3) + u"new"));

    // Random bytes behind the mark: read safely, and a write keeps every
    // code unit of them, paired or not, in front of what it adds.
    std::mt19937 rng(54321);
    for (int round = 0; round < 20; ++round) {
        // Odd rounds add one byte, so that the file ends in half a code unit.
        std::string garbage(16 * 1024 + round % 2, '\0');
        for (char& c : garbage) c = static_cast<char>(rng());
        const std::string before = "\xFF\xFE" + garbage;
        writeFile(path, before);
        get(path, "S", "K", "DEF", 10);  // checks bounds and the count
        get(path, "S", "K", "DEF", 40 * 1024);
        ASSERT_NE(WritePrivateProfileStringA("Skelmir Arc", "NEWKEY", "v", path.c_str()), 0);
        const std::string after = readFile(path);
        // The length rounded down to whole code units: 16386 bytes stay as they are, and 16387
        // become 16386. The single byte left over is checked on its own, since it moves to the end
        // of the new file.
        const std::size_t whole = before.size() - before.size() % 2;
        EXPECT_EQ(after.compare(0, whole, before, 0, whole), 0) << "round " << round;
        if (before.size() % 2 == 1) EXPECT_EQ(after.back(), before.back());
        EXPECT_EQ(get(path, "Skelmir Arc", "NEWKEY"), "v");
    }
}

// Fails the chosen step; for writeData only its second call, so part of
// the new content has already gone out.
ProfileWriteStep gFailingStep;
// Counts the writeData steps while that step is the chosen one. It has to be set to 0 before each
// write, or the second call would not be recognised.
int gWriteCalls;
// Returning true makes the step fail. Steps other than the chosen one pass, so the write gets
// exactly as far as the step under test.
bool failChosenStep(ProfileWriteStep step) {
    if (step != gFailingStep) return false;
    if (step == ProfileWriteStep::writeData) return ++gWriteCalls == 2;
    return true;
}

TEST(ProfileWrite, AFailedWriteLeavesThePreviousFileWhole) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    std::u16string text = u"[A]\r\nk=1\r\n";
    for (int i = 0; i < 2000; ++i) text += u"pad=xxxxxxxx\u00e9\r\n";
    std::string narrow = "[A]\r\nk=1\r\n";
    for (int i = 0; i < 2000; ++i) narrow += "pad" + std::to_string(i) + "=xxxxxxxx\r\n";
    // A line has at least 15 bytes, so 2000 of them make at least 30000, well above 12288. With
    // less than two chunks there would be no second writeData call to fail.
    ASSERT_GT(narrow.size(), 3u * 4096u);  // several chunks of output
    for (const std::string& before : {narrow, utf16(text)}) {
        for (ProfileWriteStep step : {ProfileWriteStep::createTemp, ProfileWriteStep::writeData,
                                      ProfileWriteStep::syncTemp, ProfileWriteStep::replace}) {
            SCOPED_TRACE(static_cast<int>(step));
            // Written anew for each step, so that a step which did damage the file cannot disturb
            // the next one.
            writeFile(path, before);
            gFailingStep = step;
            gWriteCalls = 0;
            setProfileFaultHook(failChosenStep);
            const int result = WritePrivateProfileStringA("A", "k", "2", path.c_str());
            // The hook is taken out before the checks, and so it is also gone when the write after
            // the loop has to succeed.
            setProfileFaultHook(nullptr);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(readFile(path), before);
            // Comparing the names as well as their number shows that the file kept its name and
            // that the temporary file is gone, whichever step failed.
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
        }
        // And without faults the same write goes through.
        EXPECT_NE(WritePrivateProfileStringA("A", "k", "2", path.c_str()), 0);
        EXPECT_EQ(get(path, "A", "k"), "2");
    }
}

}  // namespace
}  // namespace skelmir
