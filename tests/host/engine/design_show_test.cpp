// The show of designs in the engine, with two real plug-ins: which design
// each frame shows as the show steps, jumps, holds and changes by itself.
// Each design is a still test view, so a frame shows one design's picture
// exactly, or during a blend neither.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "host/engine/design_show.h"
#include "host/engine/frame_engine.h"
#include "host/session/plugin_session.h"
#include "host/session/test_view.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

constexpr Size kSize{96, 72};
// A blend asked for takes 5 frames, the last of them all the new design; an
// automatic one at most half the time between changes.
constexpr int kFps = 10;

class Slot : public DesignSlot {
public:
    Slot() : session_(SKELMIR_PLUGIN) {}
    const PluginDescriptor& plugin() const override { return session_.plugin(); }
    void load(const ShowDesign& d) override { session_.loadSettingsFile(d.settings); }

private:
    PluginSession session_;
};

class Show : public ::testing::Test {
protected:
    void SetUp() override {
        TestViewer viewer(SKELMIR_PLUGIN);
        for (const char* recipe : {"111111111", "222222222", "333333333", "444444444", "555555555"}) {
            const std::string path = folder.file(std::string(recipe) + ".ini");
            std::ofstream(path) << "[Skelmir Arc]\nTESTMODE=1\nTESTSET=" << recipe << "\n";
            designs.push_back({std::string(1, recipe[0]), path, std::nullopt});
            views.push_back(viewer.draw(path, "", kSize));
            for (auto& p : views.back()) p &= 0xFFFFFFu;
        }
    }
    // The first four designs; the fifth is kept for show().
    ShowSetup setup(double changeEvery = 0) {
        ShowSetup s;
        s.designs.assign(designs.begin(), designs.begin() + 4);
        s.changeEvery = changeEvery;
        s.fps = kFps;
        s.decay = 0.0;
        return s;
    }
    // What each of `frames` frames shows: a design's name, or '*' for a
    // blend; `before(n)` runs before frame n.
    std::string run(DesignShow& show, int frames, const std::function<void(int)>& before = {}) {
        FrameEngine engine(show, 44100, kSize);
        std::vector<std::uint32_t> pixels(engine.framePixels());
        std::string shown;
        for (int n = 0; n < frames; ++n) {
            if (before) before(n);
            engine.drawFrame(SoundWindow{}, pixels.data(), pixels.data());
            std::vector<std::uint32_t> frame = pixels;
            for (auto& p : frame) p &= 0xFFFFFFu;
            char c = '*';
            for (std::size_t k = 0; k < views.size(); ++k) {
                if (frame == views[k]) c = designs[k].name[0];
            }
            shown += c;
        }
        return shown;
    }
    hosttest::TempDir folder;
    std::vector<ShowDesign> designs;
    std::vector<std::vector<std::uint32_t>> views;
    Slot a, b;
};

TEST_F(Show, StepsWhenAsked) {
    struct Case {
        const char* what;
        std::function<void(DesignShow&, int)> ask;  // before each frame
        std::string shown;
    };
    const Case cases[] = {
        {"next", [](DesignShow& s, int n) { if (n == 2) s.next(); }, "11****22222"},
        {"previous wraps round", [](DesignShow& s, int n) { if (n == 2) s.previous(); }, "11****44444"},
        // Asked during a blend: carried out once it is over, steps added up.
        {"next thrice", [](DesignShow& s, int n) { if (n == 2 || n == 3 || n == 4) s.next(); }, "11****2****44"},
        // A design from elsewhere goes in after the one shown.
        {"another design, then next",
         [this](DesignShow& s, int n) {
             if (n == 1) s.show(designs[4]);
             if (n == 8) s.next();
         },
         "1****555****22"},
        {"a design of the list", [this](DesignShow& s, int n) { if (n == 1) s.show(designs[2]); }, "1****3333"},
    };
    for (const Case& c : cases) {
        DesignShow show(setup(), a, b);
        EXPECT_EQ(run(show, static_cast<int>(c.shown.size()), [&](int n) { c.ask(show, n); }), c.shown) << c.what;
    }
}

// Every second by itself (blends of half a second), and not while held.
TEST_F(Show, ChangesEverySoOftenUnlessHeld) {
    DesignShow show(setup(1.0), a, b);
    std::vector<std::string> changes;
    show.onChange([&](const ShowDesign& d) { changes.push_back(d.name); });
    EXPECT_EQ(run(show, 32), "1111111111****222222****333333**");
    EXPECT_EQ(changes, (std::vector<std::string>{"1", "2", "3", "4"}));

    DesignShow held(setup(1.0), a, b);
    EXPECT_EQ(run(held, 25, [&](int n) { held.setHeld(n >= 5 && n < 17); }), "11111111111111111****2222");
}

}  // namespace
