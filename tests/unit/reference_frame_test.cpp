// render against the reference frame, which draws every frame the plain
// way: whatever the size, the spectrum or the state it starts from, render
// must leave the same pixels, draw the same random numbers and move the
// animation alike, frame after frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"
#include "unit/frame_check.h"
#include "unit/test_support.h"

namespace skelmir::test {
namespace {

struct Size {
    int width, height, pitch;
};
// The sizes of the golden frame tests, then a single pixel, a width below
// 10, a height below 30 (no disc) and rows longer than the picture.
constexpr Size kSizes[] = {{640, 480, 640}, {1920, 1080, 1920}, {800, 1500, 803}, {1283, 721, 1290},
                           {1, 1, 1},       {7, 40, 7},         {50, 20, 50},     {33, 45, 41}};

const std::vector<AudioFrame>& typicalMusic() {
    static const std::vector<AudioFrame> frames = [] {
        std::vector<AudioFrame> read;
        std::ifstream in(SKELMIR_TYPICAL_MUSIC, std::ios::binary);
        AudioFrame frame;
        while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) read.push_back(frame);
        return read;
    }();
    return frames;
}

// A spectrum sequence: frame k's audio, the generator's random numbers
// standing by for the random one.
struct Spectra {
    const char* name;
    int frames;
    std::function<AudioFrame(int frame, std::mt19937& rng)> audio;
};

std::vector<Spectra> spectra(int offset) {
    return {
        {"silent", 2, [](int, std::mt19937&) { return silentAudio(); }},
        {"full-scale", 4, [](int, std::mt19937&) { return fullScaleAudio(); }},
        {"typical music", 24,
         [offset](int frame, std::mt19937&) {
             const std::vector<AudioFrame>& music = typicalMusic();
             return music[static_cast<std::size_t>(offset + frame) % music.size()];
         }},
        {"random", 10, [](int, std::mt19937& rng) { return randomAudio(rng); }},
    };
}

// Draws `frames` frames of `sequence` both ways into buffers holding the
// pattern, without clearing in between, and stops at the first that differs.
void expectSameFrames(const PluginState& start, const Size& size, const Spectra& sequence, std::uint32_t seed) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " pitch " << size.pitch << ", "
                                    << sequence.name);
    std::mt19937 rng(seed);
    seedRandom(seed);
    FrameTwins twins(start, size.width, size.height, size.pitch);
    twins.fillWithPattern();
    for (int frame = 0; frame < sequence.frames; ++frame) {
        twins.draw(sequence.audio(frame, rng));
        ASSERT_TRUE(twins.agree()) << "frame " << frame;
    }
}

std::unique_ptr<PluginState> defaultState() {
    auto state = freshState();
    initialize(*state, 1700000000u);
    loadSettings(*state, kPluginName, "/nonexistent/skelmir-reference.ini");
    return state;
}

TEST(ReferenceFrame, RenderDrawsItAtEverySizeAndSpectrum) {
    ASSERT_GE(typicalMusic().size(), 100u) << "cannot read " << SKELMIR_TYPICAL_MUSIC;
    const auto state = defaultState();
    int offset = 0;
    for (const Size& size : kSizes) {
        for (const Spectra& sequence : spectra(offset)) {
            expectSameFrames(*state, size, sequence, 1000u + static_cast<std::uint32_t>(offset));
            if (HasFatalFailure()) return;
        }
        offset += 71;
    }
}

// States other loading orders leave: clouds of repeated points (built from
// three points at (0, 0), or from maps that send every point to one of two),
// a second build from the first one's points, and bandStep 0 before
// initialize, which closes a band at every bin.
TEST(ReferenceFrame, RenderDrawsItFromOtherStartingStates) {
    TempDir dir;
    const std::string twoPoints = dir.file("two_points.ini");
    writeFile(twoPoints,
              "[Skelmir Arc]\n"
              "W4=0.0,0.0,0.0,0.0,0.25,0.25,  0.0,0.0,0.0,0.0,0.75,0.75;\n"
              "SET1=444444444\nSET2=444111444\nSET4=111111444\n");
    const std::string missing = dir.file("missing.ini");
    struct Start {
        const char* name;
        std::function<void(PluginState&)> steps;
    } starts[] = {
        {"loaded before initialize", [&](PluginState& s) { loadSettings(s, kPluginName, missing.c_str()); }},
        {"initialized after loading",
         [&](PluginState& s) {
             loadSettings(s, kPluginName, missing.c_str());
             initialize(s, 1700000000u);
         }},
        {"loaded twice",
         [&](PluginState& s) {
             initialize(s, 1700000000u);
             loadSettings(s, kPluginName, missing.c_str());
             loadSettings(s, kPluginName, missing.c_str());
         }},
        {"maps onto two points",
         [&](PluginState& s) {
             initialize(s, 1700000000u);
             loadSettings(s, kPluginName, twoPoints.c_str());
         }},
    };
    const Size sizes[] = {{640, 480, 640}, {33, 45, 41}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto state = freshState();
        start.steps(*state);
        for (const Size& size : sizes) {
            for (const Spectra& sequence : spectra(300)) {
                expectSameFrames(*state, size, sequence, 77u);
                if (HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace skelmir::test
