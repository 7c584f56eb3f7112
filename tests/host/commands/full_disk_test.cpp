// Outputs written to a nearly full disk (a small tmpfs with 4 KiB left):
// every failure is reported as one, with the file's name, and nothing
// half-written is left under any name, nor in place of what was there.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "commands/command_test.h"

using namespace hosttest;

namespace {

// A 2 MiB tmpfs at `folder`, gone with the object.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        runShell("mkdir -p " + quote(folder_));
        mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0755") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Takes all the space but `left` bytes.
    bool fill(long left) const {
        return runShell("fallocate -l $(( $(stat -f -c '%a * %S' " + quote(folder_) + ") - " + std::to_string(left) +
                        " )) " + quote(folder_ + "/fill"))
                   .exitCode == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

TEST_F(Cli, ANearlyFullDiskFailsLoudlyAndLeavesNothingHalfWritten) {
    const std::string disk = folder.file("disk");
    const std::string plugin = SKELMIR_PLUGIN;
    const std::string good = "[Skelmir Arc]\nSET1=123123123\n";
    struct Case {
        const char* name;
        bool existing;                  // disk/keep holds `good` before the disk fills
        std::vector<std::string> args;  // "disk/..." names lie on the small disk
        std::string env;
        int exitCode;
        std::string message;
        std::vector<std::string> absent;  // names on the disk that must not exist afterwards
    };
    const std::vector<Case> cases = {
        // The plug-in's save gets W1 in and reports success all the same.
        {"settings",
         false,
         {"settings", disk + "/s.ini", "--plugin", plugin},
         "",
         1,
         "cannot write settings file " + disk + "/s.ini: 13 of its 14 keys did not reach the file",
         {"s.ini"}},
        {"settings over a file",
         true,
         {"settings", disk + "/keep", "--force", "--plugin", plugin},
         "",
         1,
         "cannot write settings file " + disk + "/keep",
         {}},
        // The first-use default file: a warning, and no file of one key.
        {"default settings",
         false,
         {"render", wav, "-o", folder.file("x.png"), "--size", "32x32", "--plugin", plugin},
         "XDG_CONFIG_HOME=" + quote(disk),
         0,
         "warning: cannot write settings file " + disk + "/skelmir/Skelmir.ini",
         {"skelmir/Skelmir.ini"}},
        {"demo music", false, {"demo", "--wav", disk + "/m.wav"}, "", 1, "cannot write " + disk + "/m.wav", {"m.wav"}},
        {"demo music over a file",
         true,
         {"demo", "--wav", disk + "/keep", "--force"},
         "",
         1,
         "cannot write " + disk + "/keep",
         {}},
        {"dump",
         false,
         {"analyze", wav, "--dump", disk + "/d.bin"},
         "",
         1,
         "cannot write " + disk + "/d.bin: No space left on device",
         {"d.bin"}},
        {"y4m",
         false,
         {"render", wav, "-o", disk + "/x.y4m", "--size", "64x48", "--plugin", plugin},
         "",
         1,
         "cannot write " + disk + "/x.y4m: No space left on device",
         {"x.y4m"}},
        {"mp4",
         false,
         {"render", wav, "-o", disk + "/x.mp4", "--size", "320x240", "--plugin", plugin},
         "",
         1,
         "ffmpeg (encoding " + disk + "/x.mp4)",
         {"x.mp4"}},
    };
    for (const Case& c : cases) {
        SmallDisk small(disk);
        if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << small.error() << "); needs root";
        if (c.existing) std::ofstream(disk + "/keep") << good;
        ASSERT_TRUE(small.fill(4096)) << c.name;
        const RunResult r = runSkelmir(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "skelmir: " + c.message))
            << c.name << "\nwanted: " << c.message << "\ngot: " << r.output;
        EXPECT_FALSE(contains(r.output, "created " + disk)) << c.name << "\n" << r.output;
        for (const auto& name : c.absent) EXPECT_EQ(fileSize(disk + "/" + name), -1) << c.name << ": " << name;
        if (c.existing) {
            EXPECT_EQ(readAll(disk + "/keep"), good) << c.name << ": the file it was to replace changed";
        }
        const RunResult left = runShell("find " + quote(disk) + " -name '*.part-*'");
        EXPECT_EQ(left.output, "") << c.name;
    }
}

}  // namespace
