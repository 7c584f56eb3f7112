/*
 * Draws the plug-in's test view and checks that the picture really shows it. Each view is a
 * temporary settings file, loaded into the viewer's one session and rendered into a zeroed buffer.
 * draw edits a copy of a settings file, while designViews writes one file per recipe and reduces
 * each picture to a mask. Since the session is shared, each load replaces the settings of the one
 * before.
 */
#include "host/session/test_view.h"

#include <fstream>

#include "host/base/host_error.h"
#include "host/base/plugin_facts.h"
#include "host/base/temp_dir.h"
#include "host/session/design_files.h"
#include "host/session/plugin_session.h"
#include "host/session/settings_copy.h"

namespace skelmir::host {

namespace {

void checkRecipe(const std::string& recipe) {
    if (recipe.size() > 9) throw usageError("bad --recipe " + recipe + ": at most nine digits");
    for (char c : recipe) {
        if (c < '1' || c > '9') throw usageError("bad --recipe " + recipe + ": digits 1 to 9 only");
    }
}

// The test view always draws its axes across the middle row and down a
// tenth of the way in; a shape may hide much of one of them, never of both.
bool showsTestView(const std::vector<std::uint32_t>& pixels, Size size) {
    // The top byte is masked off, so 0xFFFF0000 and 0x00FF0000 both count as the pure red of an
    // axis.
    auto isAxis = [&](int x, int y) {
        return (pixels[static_cast<std::size_t>(y) * size.width + x] & 0x00FFFFFFu) == 0x00FF0000u;
    };
    // At 640 x 480 this counts red pixels in row 240 and column 64; 320 in the row or 240 in the
    // column are enough.
    int across = 0, down = 0;
    for (int x = 0; x < size.width; ++x) across += isAxis(x, size.height / 2);
    for (int y = 0; y < size.height; ++y) down += isAxis(size.width / 10, y);
    return across >= size.width / 2 || down >= size.height / 2;
}

HostError noTestView(const PluginSession& session) {
    return HostError("plug-in " + session.pluginPath() +
                     " did not show its test view (it ignored TESTMODE=1 in the settings file)");
}

// A private file, written plainly: nobody keeps it.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw HostError("cannot write " + path);
}

}  // namespace

TestViewer::TestViewer(const std::string& plugin) : session_(plugin) {}

std::vector<std::uint32_t> TestViewer::draw(const std::string& settings, const std::string& recipe, Size size) {
    checkRecipe(recipe);
    SettingsCopy copy(settings);
    const std::string section = session_.plugin().name;
    // Both keys must be in the copy before loadSettingsFile, which is when the plug-in reads them.
    // An empty recipe leaves the TESTSET of the file in place.
    copy.set(section, kTestModeKey, "1");
    if (!recipe.empty()) copy.set(section, kTestSetKey, recipe);
    session_.loadSettingsFile(copy.path());

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 0);
    const AudioFrame silence{};
    session_.render(pixels.data(), size.width, size.height, size.width, silence);
    if (!showsTestView(pixels, size)) throw noTestView(session_);
    return pixels;
}

DesignViews TestViewer::designViews(const std::string& settings) { return designViews(readDesign(settings)); }

DesignViews TestViewer::designViews(const Design& design) {
    // The texts the plug-in read from the design's file, each recipe in
    // TESTSET in turn (the plug-in reads it as it reads each SET).
    TempDir folder;
    std::array<ShapeMask, kRecipeCount> masks;
    const Size size{measures::kViewWidth, measures::kViewHeight};
    for (int k = 0; k < kRecipeCount; ++k) {
        // Only this copy gets the recipe, so the caller's design keeps its own testRecipe.
        Design view = design;
        view.testRecipe = design.recipes[k];
        const std::string file = folder.file("view" + std::to_string(k) + ".ini");
        writeText(file, designText(view, true));
        session_.loadSettingsFile(file);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 0);
        const AudioFrame silence{};
        session_.render(pixels.data(), size.width, size.height, size.width, silence);
        if (!showsTestView(pixels, size)) throw noTestView(session_);
        masks[k] = shapeMaskOf(pixels.data(), size.width, size.height);
    }
    return designViewsOf(std::move(masks));
}

std::vector<std::uint32_t> drawTestView(const TestViewRequest& request) {
    // draw checks the recipe too, but here a bad one is refused before the plug-in is loaded and
    // before settingsFile may create the default file.
    checkRecipe(request.recipe);
    TestViewer viewer(request.plugin);
    return viewer.draw(viewer.session().settingsFile(request.settings), request.recipe, request.size);
}

}  // namespace skelmir::host
