// Arbitrary settings file: load, save, load again, then render frames of
// random audio into a buffer followed by an inaccessible page, with the
// test view on and off.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "fuzz_file.h"
#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"

namespace {

struct Guarded {
    static constexpr int kWidth = 97, kHeight = 61, kPitch = 101;
    std::size_t count = static_cast<std::size_t>(kHeight - 1) * kPitch + kWidth;
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t dataPages = (count * 4 + page - 1) / page;
    char* base = static_cast<char*>(mmap(nullptr, (dataPages + 1) * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    Guarded() { mprotect(base + dataPages * page, page, PROT_NONE); }
    std::uint32_t* pixels() { return reinterpret_cast<std::uint32_t*>(base + dataPages * page) - count; }
};

skelmir::PluginState state;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Guarded buffer;
    using skelmir::fuzz::scratchPath;
    skelmir::fuzz::writeScratch(data, size);
    std::memset(&state, 0, sizeof state);
    skelmir::initialize(state, 12345);
    skelmir::loadSettings(state, skelmir::kPluginName, scratchPath().c_str());
    skelmir::saveSettings(state, skelmir::kPluginName, scratchPath().c_str());
    skelmir::loadSettings(state, skelmir::kPluginName, scratchPath().c_str());

    AudioFrame audio;
    std::uint32_t* pixels = buffer.pixels();
    for (int frame = 0; frame < 6; ++frame) {
        for (auto& channel : audio.spectrum) {
            for (auto& bin : channel) bin = static_cast<std::uint8_t>(skelmir::nextRandom());
        }
        if (frame == 3) std::memset(audio.spectrum, 0xFF, sizeof audio.spectrum);
        state.testMode[0] = frame == 4 ? '1' : state.testMode[0];
        skelmir::render(state, pixels, Guarded::kWidth, Guarded::kHeight, Guarded::kPitch, &audio);
    }
    return 0;
}
