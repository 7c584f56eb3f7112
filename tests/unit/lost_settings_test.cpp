// A user's settings file holds more than our keys, and a save may fail at
// any point: nothing but our own values may ever change, and a failed save
// leaves a whole file in which each of our keys has its old or its new value.
// These are the guarantees of our portable profile writer; on Windows the
// system's own functions write the file.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fractal/affine_map.h"
#include "platform/profile_fault.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"
#include "unit/test_support.h"

namespace skelmir {
namespace {

using namespace std::string_literals;

constexpr int kKeyCount = 14;
constexpr int kTestSetKey = 13;  // absent from the user's file until a save adds it

// What a save writes: the state loaded from a file of its own.
std::unique_ptr<PluginState> stateToSave(const test::TempDir& dir) {
    auto state = test::freshState();
    initialize(*state, 3);
    const std::string source = dir.file("source.ini");
    test::writeFile(source,
                    "[Skelmir Arc]\n"
                    "W3=-1.25,0,0,1,0.5,0.5,1,0,0,1,0,0;\n"
                    "SET1=123456789\nSET2=2\nSET3=33\nSET4=\x01\xfe\nSET5=65\n"
                    "TESTMODE=1\nTESTSET=654321\n");
    loadSettings(*state, kPluginName, source.c_str());
    std::filesystem::remove(source);
    return state;
}

// The fourteen values in key order, as the file holds them after a save.
std::vector<std::string> savedValues(const PluginState& state) {
    std::vector<std::string> values;
    for (const MapPair& pair : state.mapPairs) {
        char text[kMapPairTextSize];
        formatMapPair(pair, text);
        values.emplace_back(text);
    }
    for (const Recipe& recipe : state.recipes) values.emplace_back(recipe);
    values.emplace_back(state.testMode);
    values.emplace_back(state.testRecipe);
    return values;
}

// The user's values before the save: unlike anything the module writes.
std::vector<std::string> userValues() {
    std::vector<std::string> values;
    for (int k = 1; k <= 7; ++k) values.push_back(std::to_string(k) + ".5,0,0,0.5,0,0,0.5,0,0,0.5,1,1; my W");
    for (const char* r : {"1", "22", "333", "4444", "55555"}) values.emplace_back(r);
    values.emplace_back("0");
    values.emplace_back();  // TESTSET: not in the file
    return values;
}

// The user's file with each of our keys holding the old or the new value.
// Around them: other sections, comments, unknown keys, odd bytes, a second
// section of our name, mixed line ends and a last line without one.
std::string userFile(const std::vector<std::string>& oldValues, const std::vector<std::string>& newValues,
                     const std::vector<bool>& isNew) {
    auto v = [&](int k) { return isNew[k] ? newValues[k] : oldValues[k]; };
    std::string f;
    f += "; Settings shared by the listening room\r\n";
    f += "[Player]\r\nVolume=80\r\nW1=not ours\r\nSET1=not ours either\r\n\r\n";
    f += "[ Skelmir Arc ]\r\n";
    f += "; shapes tuned by hand\r\n";
    f += "W1=" + v(0) + "\r\n";
    f += "W2=" + v(1) + "\n";  // this line ends in LF and keeps it
    f += "Custom=kept ; with a semicolon\r\n";
    f += "W3=" + v(2) + "\r\n";
    f += "w4=" + v(3) + "\r\n";  // spelled in lower case, and stays so
    f += "W5=" + v(4) + "\r\n";
    f += "W6=" + v(5) + "\r\n";
    f += "W7=" + v(6) + "\r\n";
    f += "SET1=" + v(7) + "\r\n";
    f += "SET2=" + v(8) + "\r\n";
    f += "  ; a comment between the keys\r\n";
    f += "SET3=" + v(9) + "\r\n";
    f += "SET4=" + v(10) + "\r\n";
    f += "SET5=" + v(11) + "\r\n";
    f += "TESTMODE=" + v(12) + "\r\n";
    if (isNew[kTestSetKey]) f += "TESTSET=" + v(kTestSetKey) + "\r\n";
    f += "\r\n; the next section's comment\r\n";
    f += "[Other]\r\nKey = value with  spaces \r\nbin=\x80\xff\x01\x7f\r\nnul=a\0b=c\r\n"s;
    f += "[skelmir arc]\r\nW1=a second section of our name\r\n";
    f += "last=line without an end";
    return f;
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool sameState(const PluginState& a, const PluginState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class LostSettings : public ::testing::Test {
protected:
    void SetUp() override {
        state = stateToSave(dir);
        newValues = savedValues(*state);
        for (int k = 0; k < kKeyCount; ++k) ASSERT_NE(newValues[k], oldValues[k]) << "key " << k;
    }
    std::string expected(const std::vector<bool>& isNew) const { return userFile(oldValues, newValues, isNew); }
    std::string before() const { return expected(std::vector<bool>(kKeyCount, false)); }
    std::string after() const { return expected(std::vector<bool>(kKeyCount, true)); }

    test::TempDir dir;
    std::unique_ptr<PluginState> state;
    std::vector<std::string> oldValues = userValues();
    std::vector<std::string> newValues;
};

TEST_F(LostSettings, SaveChangesOnlyOurValues) {
    const std::string path = dir.file("settings.ini");
    test::writeFile(path, before());
    saveSettings(*state, kPluginName, path.c_str());
    EXPECT_EQ(test::readFile(path), after());
    // A second save finds nothing to change.
    saveSettings(*state, kPluginName, path.c_str());
    EXPECT_EQ(test::readFile(path), after());
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
}

// Fails `step` while key `failingKey` is written, and with `sticky` for
// every key behind it too, as a disk that filled up would.
struct Fault {
    ProfileWriteStep step;
    int failingKey;
    bool sticky;
};
Fault gFault;
int gKey;        // key being written, counted by the writer's temporary files
int gDataCalls;  // data writes of that key

bool injectFault(ProfileWriteStep step) {
    if (step == ProfileWriteStep::createTemp) {
        ++gKey;
        gDataCalls = 0;
    }
    if (step == ProfileWriteStep::writeData) ++gDataCalls;
    const bool keyFails = gFault.sticky ? gKey >= gFault.failingKey : gKey == gFault.failingKey;
    return keyFails && step == gFault.step;
}

TEST_F(LostSettings, AFailedWriteLosesNothing) {
    const std::string path = dir.file("settings.ini");
    const char* stepNames[] = {"create temporary", "write data", "sync", "rename"};
    int checked = 0;
    for (ProfileWriteStep step : {ProfileWriteStep::createTemp, ProfileWriteStep::writeData, ProfileWriteStep::syncTemp,
                                  ProfileWriteStep::replace}) {
        for (int failingKey : {0, 1, 6, 12, 13}) {
            for (bool sticky : {true, false}) {
                SCOPED_TRACE(::testing::Message() << stepNames[static_cast<int>(step)] << ", key " << failingKey
                                                  << (sticky ? " onwards" : " only"));
                test::writeFile(path, before());
                auto held = test::freshState();
                *held = *state;
                gFault = {step, failingKey, sticky};
                gKey = -1;
                setProfileFaultHook(injectFault);
                saveSettings(*state, kPluginName, path.c_str());
                setProfileFaultHook(nullptr);
                EXPECT_EQ(gKey, kKeyCount - 1) << "every key was tried";

                std::vector<bool> isNew(kKeyCount);
                for (int k = 0; k < kKeyCount; ++k) {
                    isNew[k] = sticky ? k < failingKey : k != failingKey;
                }
                EXPECT_EQ(test::readFile(path), expected(isNew));
                EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"settings.ini"})
                    << "no temporary file is left";
                EXPECT_TRUE(sameState(*held, *state));
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 40);
}

// A small tmpfs of our own, for a disk that is really full or read-only.
// Mounting needs privileges; without them the tests that need it skip.
class SmallFilesystem {
public:
    explicit SmallFilesystem(const std::string& folder) : folder_(folder) {
        std::filesystem::create_directory(folder_);
        mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallFilesystem() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }

    // Writes a file until no byte more fits; returns the bytes written.
    std::size_t fill(const std::string& name) const {
        const int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 0;
        std::size_t total = 0;
        const std::string chunk(4096, 'x');
        for (std::size_t size = chunk.size(); size > 0; size /= 2) {
            for (;;) {
                const ssize_t n = write(fd, chunk.data(), size);
                if (n <= 0) break;
                total += static_cast<std::size_t>(n);
            }
        }
        close(fd);
        return total;
    }

    bool remount(unsigned long flags) const {
        return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | flags,
                     "size=64k,mode=0755") == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

TEST_F(LostSettings, AFullDiskLeavesThePreviousFileWhole) {
    SmallFilesystem disk(dir.file("disk"));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const std::string path = disk.file("settings.ini");
    test::writeFile(path, before());
    ASSERT_GT(disk.fill("filler"), 0u);
    ASSERT_LT(disk.fill("more"), 64u) << "the disk is full";
    std::filesystem::remove(disk.file("more"));

    saveSettings(*state, kPluginName, path.c_str());
    EXPECT_EQ(test::readFile(path), before());
    EXPECT_EQ(folderEntries(dir.file("disk")), (std::vector<std::string>{"filler", "settings.ini"}));

    // With room again the same save goes through.
    std::filesystem::remove(disk.file("filler"));
    saveSettings(*state, kPluginName, path.c_str());
    EXPECT_EQ(test::readFile(path), after());
}

TEST_F(LostSettings, AnUnwritableFolderLeavesThePreviousFileWhole) {
    SmallFilesystem disk(dir.file("disk"));
    const std::string folder = disk.mounted() ? dir.file("disk") : dir.file("plain");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/settings.ini";
    test::writeFile(path, before());
    if (disk.mounted()) {
        ASSERT_TRUE(disk.remount(MS_RDONLY)) << std::strerror(errno);
    } else if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    } else {
        GTEST_SKIP() << "root ignores folder modes and cannot mount here: " << disk.error();
    }
    saveSettings(*state, kPluginName, path.c_str());
    EXPECT_EQ(test::readFile(path), before());
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"settings.ini"});
    if (disk.mounted()) {
        ASSERT_TRUE(disk.remount(0));
        saveSettings(*state, kPluginName, path.c_str());
        EXPECT_EQ(test::readFile(path), after());
    }
}

TEST_F(LostSettings, AFolderInPlaceOfTheFileIsLeftAlone) {
    const std::string path = dir.file("settings.ini");
    std::filesystem::create_directory(path);
    test::writeFile(path + "/inside.txt", before());
    saveSettings(*state, kPluginName, path.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(folderEntries(path), std::vector<std::string>{"inside.txt"});
    EXPECT_EQ(test::readFile(path + "/inside.txt"), before());
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace skelmir
#endif  // _WIN32
