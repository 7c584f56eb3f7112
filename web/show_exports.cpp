// The page's designs: the show of designs of host/engine (its order, its
// timing, the cross-fade of two copies of the module), and the gallery's
// thumbnails and measures of host/designs.
//
// The show draws with two copies of the module, as the native show loads
// the plug-in file twice: this instance's own, and a second instance of
// the same WebAssembly with a state of its own. The engine reaches the
// second through a descriptor whose entry points call the page
// (Module.otherCopy, set by skelmir.js's pairWith), which hands each call
// on to that instance through its own QueryModule descriptor.
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/designs/design.h"
#include "host/designs/design_measures.h"
#include "host/designs/design_tile.h"
#include "host/engine/design_show.h"
#include "host/engine/frame_engine.h"
#include "plugin/entry_points.h"

using skelmir::host::DesignShow;
using skelmir::host::DesignSlot;
using skelmir::host::FrameEngine;
using skelmir::host::ShowDesign;
using skelmir::host::ShowSetup;

// The second copy's entry points, in the page (pointers are into this
// instance's memory).
EM_JS(void, skelmir_other_initialize, (), { Module['otherCopy'].initialize(); });
EM_JS(int, skelmir_other_render,
      (std::uint32_t * pixels, int width, int height, int pitch, const AudioFrame* audio),
      { return Module['otherCopy'].render(pixels, width, height, pitch, audio); });
EM_JS(int, skelmir_other_save_settings, (const char* path), { return Module['otherCopy'].saveSettings(path); });
EM_JS(int, skelmir_other_load_settings, (const char* path), { return Module['otherCopy'].loadSettings(path); });

namespace {

void SKELMIR_CALL otherInitialize(void) { skelmir_other_initialize(); }
int SKELMIR_CALL otherRender(std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio) {
    return skelmir_other_render(pixels, width, height, pitch, audio);
}
int SKELMIR_CALL otherSaveSettings(const char* path) { return skelmir_other_save_settings(path); }
int SKELMIR_CALL otherLoadSettings(const char* path) { return skelmir_other_load_settings(path); }

// A file no one writes: loading it gives every key its default.
constexpr const char* kNoFile = "/settings/none.ini";

// One copy of the module that the show loads designs into, loaded afresh
// before the show starts. A load starts it as a session loads a settings
// file (PluginSession): initialize, which the session's first load follows
// and every later one starts with, so that the shapes are built from the
// seed points and the animation restarts; then the file.
class CopySlot : public DesignSlot {
public:
    explicit CopySlot(const PluginDescriptor& plugin) : plugin_(plugin) {}
    const PluginDescriptor& plugin() const override { return plugin_; }
    void load(const ShowDesign& design) override {
        plugin_.initialize();
        plugin_.loadSettings(design.settings.empty() ? kNoFile : design.settings.c_str());
    }

private:
    const PluginDescriptor& plugin_;
};

std::optional<double> optionalOf(double value) {
    if (std::isnan(value)) return std::nullopt;
    return value;
}

struct PageShow {
    PageShow(const PluginDescriptor& own, ShowSetup setup, std::vector<ShowDesign> designs)
        : other{own.version,           own.name,          own.requirements,   &otherInitialize,
                &otherRender,          &otherSaveSettings, &otherLoadSettings},
          a(own),
          b(other),
          all(std::move(designs)),
          show(std::move(setup), a, b) {
        show.onChange([this](const ShowDesign&) { ++changes; });
    }
    PluginDescriptor other;
    CopySlot a, b;
    std::vector<ShowDesign> all;  // every design there is, for a random one
    DesignShow show;
    int changes = 0;
    std::string text;  // what the last call that returns text returned
};

// The setup being put together, and the designs it was given.
struct PageSetup {
    ShowSetup setup;
    std::vector<ShowDesign> all;
};

}  // namespace

extern "C" {

// --- A show of designs ---------------------------------------------------

EMSCRIPTEN_KEEPALIVE PageSetup* skelmir_show_setup_new() { return new PageSetup; }

// A design of every design there is, in their order: `settings` a file of
// this instance's file system (empty: the defaults), `decay` the design's
// own (NaN: none).
EMSCRIPTEN_KEEPALIVE void skelmir_show_setup_add(PageSetup* setup, const char* name, const char* settings,
                                                 double decay) {
    setup->all.push_back({name, settings, optionalOf(decay)});
    setup->setup.designs.push_back(setup->all.back());
}

// The show as `play --design START` shows all designs: from START (put in
// first where it is no design of the list) through the list in its order,
// or with a change every `changeEvery` seconds (0: only when asked), in an
// order of `seed` (a whole number below 2^53) after START, as `play
// --design START --change-every N --seed S` orders them. `fps`: frames a
// second drawn; `decay`: the user's over every design's (NaN: none);
// `defaultDecay` where neither says. Both copies must have been loaded
// afresh (skelmir_unload); the show's first load starts this instance's
// own. Takes `setup`.
EMSCRIPTEN_KEEPALIVE PageShow* skelmir_show_new(const PluginDescriptor* own, PageSetup* setup, const char* startName,
                                                const char* startSettings, double startDecay, double changeEvery,
                                                double seed, int fps, double decay, double defaultDecay) {
    const std::unique_ptr<PageSetup> given(setup);
    ShowSetup s = std::move(given->setup);
    s.changeEvery = changeEvery;
    s.shuffle = changeEvery > 0;
    s.seed = static_cast<std::uint64_t>(seed);
    s.fps = fps;
    s.decay = optionalOf(decay);
    s.defaultDecay = defaultDecay;
    skelmir::host::startWith(s, {startName, startSettings, optionalOf(startDecay)});
    return new PageShow(*own, std::move(s), std::move(given->all));
}

EMSCRIPTEN_KEEPALIVE void skelmir_show_delete(PageShow* show) { delete show; }

// An engine that draws width x height pictures of sound at `sampleRate`
// with the show; skelmir_engine_draw and the others draw with it.
EMSCRIPTEN_KEEPALIVE FrameEngine* skelmir_show_engine_new(PageShow* show, int sampleRate, int width, int height) {
    return new FrameEngine(show->show, sampleRate, {width, height});
}

EMSCRIPTEN_KEEPALIVE void skelmir_show_next(PageShow* show) { show->show.next(); }
EMSCRIPTEN_KEEPALIVE void skelmir_show_previous(PageShow* show) { show->show.previous(); }

// Design `index` of all there are (as given to the setup).
EMSCRIPTEN_KEEPALIVE void skelmir_show_pick(PageShow* show, int index) {
    show->show.show(show->all.at(static_cast<std::size_t>(index)));
}

// A random one of all the designs other than the one shown, as R in the
// windows picks it; its index, or -1 when there is no other.
EMSCRIPTEN_KEEPALIVE int skelmir_show_random(PageShow* show) {
    std::vector<std::string> files;
    for (const ShowDesign& d : show->all) files.push_back(d.settings);
    const std::optional<std::size_t> picked = show->show.randomOther(files);
    if (!picked) return -1;
    show->show.show(show->all[*picked]);
    return static_cast<int>(*picked);
}

// A design that is in none of the show's files yet (the designer's), put
// in after the one shown unless the show holds its file.
EMSCRIPTEN_KEEPALIVE void skelmir_show_design(PageShow* show, const char* name, const char* settings, double decay) {
    show->show.show({name, settings, optionalOf(decay)});
}

// What was asked carried out at once, every blend over as if its frames
// had been drawn: for a show whose picture no one sees yet.
EMSCRIPTEN_KEEPALIVE void skelmir_show_settle(PageShow* show) {
    while (show->show.nextFrame().outgoing != nullptr) {
    }
}

EMSCRIPTEN_KEEPALIVE void skelmir_show_hold(PageShow* show, int held) { show->show.setHeld(held != 0); }

// The user's decay from now on, over every design's.
EMSCRIPTEN_KEEPALIVE void skelmir_show_set_decay(PageShow* show, double decay) { show->show.setDecay(decay); }

// The design shown (the incoming one during a blend).
EMSCRIPTEN_KEEPALIVE const char* skelmir_show_name(PageShow* show) { return show->show.current().name.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* skelmir_show_settings(PageShow* show) {
    return show->show.current().settings.c_str();
}
EMSCRIPTEN_KEEPALIVE double skelmir_show_decay(PageShow* show) { return show->show.decay(); }

// How many designs have started to show, the first one counted.
EMSCRIPTEN_KEEPALIVE int skelmir_show_changes(PageShow* show) { return show->changes; }

// The show's designs in its order, one name a line.
EMSCRIPTEN_KEEPALIVE const char* skelmir_show_order(PageShow* show) {
    show->text.clear();
    for (const ShowDesign& d : show->show.designs()) show->text += d.name + "\n";
    return show->text.c_str();
}

// --- A design's test views: its thumbnail and its measures ---------------

// The five recipes' test views of one design, given one at a time.
EMSCRIPTEN_KEEPALIVE std::array<skelmir::host::ShapeMask, skelmir::host::kRecipeCount>* skelmir_views_new() {
    return new std::array<skelmir::host::ShapeMask, skelmir::host::kRecipeCount>;
}

EMSCRIPTEN_KEEPALIVE void skelmir_views_delete(std::array<skelmir::host::ShapeMask, skelmir::host::kRecipeCount>* views) {
    delete views;
}

// The test view of recipe k (0 for SET1), width x height pixels as the
// module drew them.
EMSCRIPTEN_KEEPALIVE void skelmir_views_add(std::array<skelmir::host::ShapeMask, skelmir::host::kRecipeCount>* views,
                                            int k, const std::uint32_t* pixels, int width, int height) {
    views->at(static_cast<std::size_t>(k)) = skelmir::host::shapeMaskOf(pixels, width, height);
}

// The design's tile as the contact sheet draws it, into `pixels` (the
// test views' size, 0x00RRGGBB).
EMSCRIPTEN_KEEPALIVE void skelmir_views_tile(const std::array<skelmir::host::ShapeMask, skelmir::host::kRecipeCount>* views,
                                             std::uint32_t* pixels) {
    skelmir::host::drawDesignTile(skelmir::host::designViewsOf(*views), pixels, skelmir::host::measures::kViewWidth);
}

// --- Design names --------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int skelmir_is_design_name(const char* name) { return skelmir::host::isDesignName(name) ? 1 : 0; }

}  // extern "C"
