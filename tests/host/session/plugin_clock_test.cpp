// The clock each loaded copy of the plug-in reads: the seed reaches the copy
// through its own GOT entries, whatever kind they are, and nothing else in
// the process; two sessions in one process draw from their own seeds, one
// after the other and side by side.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/analysis/sound_window.h"
#include "host/engine/frame_engine.h"
#include "host/session/elf_check.h"
#include "host/session/plugin_session.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

// The time the fixture's initialize read, from the two pixels it writes.
std::int64_t clockSeenBy(const PluginSession& session) {
    std::uint32_t pixels[2] = {};
    const AudioFrame silence{};
    session.render(pixels, 2, 1, 2, silence);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(pixels[1]) << 32 | pixels[0]);
}

// The permissions /proc/self/maps gives the page at `address`: "rw-p", "r--p".
std::string permissionsAt(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::string permissions;
        fields >> std::hex >> from >> dash >> to >> permissions;
        if (address >= from && address < to) return permissions;
    }
    return "unmapped";
}

std::uintptr_t loadAddressOf(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return 0;
    link_map* map = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &map);
    const std::uintptr_t address = map->l_addr;
    dlclose(handle);
    return address;
}

TEST(PluginClock, TheSeedReachesEveryKindOfEntry) {
    struct Case {
        const char* file;
        bool readOnly;  // the entry lies in the part the loader protects
    };
    const Case cases[] = {{"clock_lazy.svp", false}, {"clock_relro.svp", true}, {"clock_no_plt.svp", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(BAD_PLUGIN_DIR) + "/" + c.file;
        const ImportSlots slots = findImportSlots(path, "time");
        ASSERT_EQ(slots.offsets.size(), 1u);
        const std::uint64_t entry = slots.offsets[0];
        const long page = sysconf(_SC_PAGESIZE);
        const bool inProtectedPages =
            entry >= slots.relroStart && entry / page < slots.relroEnd / page;  // the loader protects whole pages
        ASSERT_EQ(inProtectedPages, c.readOnly) << "the fixture does not have the entry it stands for";

        for (const std::optional<std::uint32_t> seed :
             {std::optional<std::uint32_t>(4000000000u), std::optional<std::uint32_t>(0u),
              std::optional<std::uint32_t>()}) {
            const std::int64_t before = std::time(nullptr);
            PluginSession session(path, seed);
            const std::int64_t seen = clockSeenBy(session);
            if (seed) {
                EXPECT_EQ(seen, std::int64_t{*seed});
                // The rest of the process keeps the real clock.
                EXPECT_GE(std::time(nullptr), before);
            } else {
                EXPECT_GE(seen, before);
                EXPECT_LE(seen, std::time(nullptr));
            }
            const std::uintptr_t base = loadAddressOf(path);
            ASSERT_NE(base, 0u);
            EXPECT_EQ(permissionsAt(base + entry).substr(0, 2), c.readOnly ? "r-" : "rw")
                << "the entry's page is not as the loader left it";
        }
    }
}

// A beat's frames drawn by one session; a digest of every pixel of each.
class Drawing {
public:
    Drawing(std::optional<std::uint32_t> seed, const std::vector<float>& sound)
        : session_(SKELMIR_PLUGIN, seed), sound_(sound), engine_(session_.plugin(), kRate, {160, 90}, 0.7) {
        session_.loadSettingsFile(settingsFile());
        pixels_.resize(engine_.framePixels());
    }
    void drawFrame() {
        SoundWindow window;
        window.stereo = sound_.data();
        window.count = static_cast<std::int64_t>(sound_.size() / 2);
        window.centre = frame_ * kRate / 30;
        engine_.drawFrame(window, frame_ == 0 ? nullptr : pixels_.data(), pixels_.data());
        for (std::uint32_t p : pixels_) digest_ = (digest_ ^ p) * 1099511628211ull;
        ++frame_;
    }
    std::uint64_t digest() const { return digest_; }

    static constexpr int kRate = 44100;
    static std::string settingsFile() {
        static hosttest::TempDir folder;
        static const std::string path = [] {
            const std::string file = folder.file("defaults.ini");
            PluginSession(SKELMIR_PLUGIN).writeDefaultSettings(file);
            return file;
        }();
        return path;
    }

private:
    PluginSession session_;
    const std::vector<float>& sound_;
    FrameEngine engine_;
    std::vector<std::uint32_t> pixels_;
    std::int64_t frame_ = 0;
    std::uint64_t digest_ = 14695981039346656037ull;
};

TEST(PluginClock, TwoSessionsInOneProcessDrawFromTheirOwnSeeds) {
    const std::vector<float> sound = hosttest::beatLoop(Drawing::kRate, 2.0);
    constexpr int kFrames = 50;
    auto alone = [&](std::uint32_t seed) {
        Drawing drawing(seed, sound);
        for (int i = 0; i < kFrames; ++i) drawing.drawFrame();
        return drawing.digest();
    };
    const std::uint64_t seven = alone(7), eight = alone(8);
    EXPECT_NE(seven, eight) << "seeds 7 and 8 drew the same frames";
    EXPECT_EQ(alone(7), seven) << "seed 7 drew other frames the second time";

    // Side by side, a frame of each in turn: each session has a copy of the
    // plug-in, a state and a clock of its own.
    Drawing first(7, sound), second(8, sound);
    for (int i = 0; i < kFrames; ++i) first.drawFrame(), second.drawFrame();
    EXPECT_EQ(first.digest(), seven);
    EXPECT_EQ(second.digest(), eight);
}

}  // namespace
