// Arbitrary settings file: load, save, load again, then render frames of
// random, silent and full-scale audio, with the test view off and on, into
// buffers that end at an inaccessible page. Anything drawn outside the
// picture (padding, or the rows in front of it) traps.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "fuzz_file.h"
#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"

namespace {

std::uint32_t patternAt(std::size_t i) { return static_cast<std::uint32_t>(i * 2654435761u) & 0x15A5A5A5u; }

// width x height pixels with rows of pitch, behind kFrontRows rows the
// module is not given; the last pixel is followed by a PROT_NONE page.
struct Fenced {
    static constexpr int kFrontRows = 16;
    int width, height, pitch;
    std::size_t count, page, dataPages;
    char* base;
    Fenced(int w, int h, int p)
        : width(w),
          height(h),
          pitch(p),
          count(static_cast<std::size_t>(h + kFrontRows - 1) * p + w),
          page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          dataPages((count * 4 + page - 1) / page),
          base(static_cast<char*>(
              mmap(nullptr, (dataPages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
        if (base == MAP_FAILED || mprotect(base + dataPages * page, page, PROT_NONE) != 0) {
            __builtin_trap();
        }
    }
    std::uint32_t* all() { return reinterpret_cast<std::uint32_t*>(base + dataPages * page) - count; }
    std::uint32_t* picture() { return all() + static_cast<std::size_t>(kFrontRows) * pitch; }
    void fill() {
        for (std::size_t i = 0; i < count; ++i) all()[i] = patternAt(i);
    }
    void checkOutside() {
        const std::size_t front = static_cast<std::size_t>(kFrontRows) * pitch;
        for (std::size_t i = 0; i < count; ++i) {
            const bool inside = i >= front && static_cast<int>((i - front) % pitch) < width;
            if (!inside && all()[i] != patternAt(i)) __builtin_trap();
        }
    }
};

skelmir::PluginState state;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fenced buffers[] = {{97, 61, 101}, {1, 1, 1}, {5, 3, 12}};
    using skelmir::fuzz::scratchPath;
    skelmir::fuzz::writeScratch(data, size);
    std::memset(&state, 0, sizeof state);
    skelmir::initialize(state, 12345);
    skelmir::loadSettings(state, skelmir::kPluginName, scratchPath().c_str());
    skelmir::saveSettings(state, skelmir::kPluginName, scratchPath().c_str());
    skelmir::loadSettings(state, skelmir::kPluginName, scratchPath().c_str());

    // Drawing dominates the time of an input, so the large buffer gets four
    // frames and the small ones the two that reach furthest.
    struct Frame {
        int audio;  // -1 random, else every bin at this level
        bool testView;
    };
    static constexpr Frame kLarge[] = {{-1, false}, {255, false}, {0, false}, {-1, true}};
    static constexpr Frame kSmall[] = {{255, false}, {-1, true}};
    AudioFrame audio;
    std::memset(&audio, 0, sizeof audio);
    for (Fenced& buffer : buffers) {
        buffer.fill();
        const bool large = &buffer == &buffers[0];
        const Frame* frames = large ? kLarge : kSmall;
        const int frameCount = large ? 4 : 2;
        for (int f = 0; f < frameCount; ++f) {
            for (auto& channel : audio.spectrum) {
                for (auto& bin : channel) {
                    bin = static_cast<std::uint8_t>(frames[f].audio >= 0 ? frames[f].audio : skelmir::nextRandom());
                }
            }
            state.testMode[0] = frames[f].testView ? '1' : '0';
            skelmir::render(state, buffer.picture(), buffer.width, buffer.height, buffer.pitch, &audio);
        }
        buffer.checkOutside();
    }
    return 0;
}
