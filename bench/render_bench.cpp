// Per-frame costs of the module at three sizes. Every render case reports
// per_copy: its time divided by the time of one memcpy of the same frame
// buffer, measured in the same run, the floor of any per-frame work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_state.h"
#include "settings/settings_file.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};

// The fixed seed and a settings path that names no real file give every case the same starting
// state. The test flag is set last, so neither call before it can overwrite it.
std::unique_ptr<skelmir::PluginState> defaultState(bool testView) {
    auto state = std::make_unique<skelmir::PluginState>();
    std::memset(state.get(), 0, sizeof *state);
    skelmir::initialize(*state, 20261222u);
    skelmir::loadSettings(*state, skelmir::kPluginName, "/nonexistent/skelmir-bench.ini");
    if (testView) state->testMode[0] = '1';
    return state;
}

// Seconds for one memcpy of a width x height frame: the best of several
// rounds, so a stray interruption does not make the floor look slow.
double copySeconds(int width, int height) {
    // Kept across calls, so all render cases of one size are divided by the same measurement.
    static std::map<std::pair<int, int>, double> cache;
    auto key = std::make_pair(width, height);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Filling both buffers here touches their memory before timing, so the first copy does not pay
    // for it.
    std::vector<std::uint32_t> from(count, 0x01020304u), to(count, 0);
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        // Twenty copies per clock reading spread the clock's own cost; a round that takes 40 ms
        // counts as 2 ms a copy.
        const int copies = 20;
        const auto start = Clock::now();
        for (int i = 0; i < copies; ++i) {
            std::memcpy(to.data(), from.data(), count * sizeof(std::uint32_t));
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
            from[i % count] ^= 1;  // the next copy cannot be skipped
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / copies);
    }
    cache[key] = best;
    return best;
}

// Frames recorded from a synthesised track (skelmir analyze --dump): 1540
// bytes each.
const std::vector<AudioFrame>& typicalMusic() {
    // Read on the first call only. A missing file gives an empty list, which the caller must
    // check, and an incomplete last record is dropped: 3100 bytes give two frames and 20 ignored
    // bytes.
    static const std::vector<AudioFrame> frames = [] {
        std::vector<AudioFrame> out;
        std::ifstream in(SKELMIR_BENCH_DATA "/typical_music.frames", std::ios::binary);
        AudioFrame frame;
        while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) out.push_back(frame);
        return out;
    }();
    return frames;
}

enum class Audio { silent, fullScale, music, testView };

// One state lives through all iterations, so each render starts from what the previous one left.
// Only the render call and the barrier after it are timed.
void renderCase(benchmark::State& bench, Size size, Audio kind) {
    auto state = defaultState(kind == Audio::testView);
    // A single zeroed frame serves the silent and test views as it stands; full scale raises its
    // spectrum alone.
    std::vector<AudioFrame> frames(1);
    std::memset(&frames[0], 0, sizeof(AudioFrame));
    if (kind == Audio::fullScale) std::memset(frames[0].spectrum, 0xFF, sizeof frames[0].spectrum);
    if (kind == Audio::music) {
        frames = typicalMusic();
        // Leaving here also keeps the modulo below from dividing by zero.
        if (frames.empty()) {
            bench.SkipWithError("bench/data/typical_music.frames is missing");
            return;
        }
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 0);
    std::size_t next = 0;
    double seconds = 0;
    for (auto _ : bench) {
        const auto start = Clock::now();
        skelmir::render(*state, pixels.data(), size.width, size.height, size.width, &frames[next]);
        benchmark::ClobberMemory();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        bench.SetIterationTime(elapsed);
        seconds += elapsed;
        // Recorded frames repeat from the start when they run out; with a single frame the index
        // stays 0.
        next = (next + 1) % frames.size();
    }
    // The mean render time over the best copy time: 6 ms against 2 ms reports 3. The copy is
    // measured after the loop, outside the timed part.
    bench.counters["per_copy"] =
        seconds / static_cast<double>(bench.iterations()) / copySeconds(size.width, size.height);
}

void copyCase(benchmark::State& bench, Size size) {
    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    std::vector<std::uint32_t> from(count, 0x01020304u), to(count, 0);
    for (auto _ : bench) {
        std::memcpy(to.data(), from.data(), count * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * count * 4));
}

// Times initialization and loading together, since each pass resets the state first.
void loadSettingsCase(benchmark::State& bench) {
    auto state = defaultState(false);
    for (auto _ : bench) {
        skelmir::initialize(*state, 1);
        skelmir::loadSettings(*state, skelmir::kPluginName, "/nonexistent/skelmir-bench.ini");
        benchmark::DoNotOptimize(state->cloudX[4][1535]);
    }
}

// The initializer runs before main, so the benchmarks are registered by the time the library looks
// for them: five for each of three sizes plus one, 16 in all.
const int registered = [] {
    for (Size size : kSizes) {
        const std::string suffix = "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
        benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), copyCase, size)->Unit(benchmark::kMicrosecond);
        const std::pair<const char*, Audio> cases[] = {{"render_full_scale", Audio::fullScale},
                                                       {"render_typical_music", Audio::music},
                                                       {"render_silent", Audio::silent},
                                                       {"render_test_view", Audio::testView}};
        for (auto [name, kind] : cases) {
            // Manual time makes the library use the durations renderCase hands it instead of its
            // own clock around the loop.
            benchmark::RegisterBenchmark((name + suffix).c_str(), renderCase, size, kind)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("loadSettings_defaults", loadSettingsCase)->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
