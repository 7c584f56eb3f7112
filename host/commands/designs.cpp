// `skelmir designs`: the designs there are (the user's and the gallery's),
// with their descriptions; --check judges them by the measures every design
// must pass, --sheet draws their contact sheet.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/commands/command.h"
#include "host/commands/design_sheet.h"
#include "host/commands/option_table.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/video_output.h"
#include "host/session/design_files.h"
#include "host/session/test_view.h"

namespace skelmir::host {

namespace {

struct DesignsOptions {
    std::vector<std::string> designs;  // empty: all
    std::string sheet;
    bool check = false;
    std::string plugin;
    bool quiet = false;
};

OptionTable<DesignsOptions> designsTable() {
    using O = DesignsOptions;
    using namespace rows;
    return {
        texts(&O::designs, "DESIGN", "Designs to list, check or draw: NAMEs or FILEs (default: all of them)"),
        flag(&O::check, "--check",
             "Judge each design by the measures every design must pass, and say what fails (exit 1 if any)"),
        text(&O::sheet, "--sheet", "Draw the designs' contact sheet into this PNG file"),
        text(&O::plugin, "--plugin", kPluginHelp),
        flag(&O::quiet, "-q,--quiet", "With --sheet: print nothing but errors"),
    };
}

// Named designs keep the order they were given in, repeats included, and the list, the checks and
// the sheet all follow that order.
std::vector<DesignFile> chosen(const DesignsOptions& options) {
    if (options.designs.empty()) return allDesigns();
    std::vector<DesignFile> out;
    for (const std::string& d : options.designs) out.push_back(findDesign(d));
    return out;
}

void list(const std::vector<DesignFile>& files) {
    // Four is the length of the heading NAME, the least the column can be.
    std::size_t width = 4;
    for (const DesignFile& f : files) width = std::max(width, f.name.size());
    std::printf("%-*s  %-7s  %s\n", static_cast<int>(width), "NAME", "WHERE", "DESCRIPTION");
    for (const DesignFile& f : files) {
        std::string description;
        // A design that cannot be read keeps its row, with the reason in brackets as its
        // description, so one bad file does not end the list.
        try {
            description = readDesign(f.path).description;
        } catch (const HostError& e) {
            description = std::string("(") + e.what() + ")";
        }
        std::printf("%-*s  %-7s  %s\n", static_cast<int>(width), f.name.c_str(), placeName(f.place),
                    description.c_str());
    }
    const std::string gallery = galleryFolder();
    std::printf("\nYours are in %s; the gallery is %s.\n", userDesignsFolder().c_str(),
                gallery.empty() ? "not installed" : gallery.c_str());
}

// A design's figures beside the measures' thresholds, on one line.
std::string figuresLine(const Design& d, const DesignViews& views) {
    // The least values start high and the most values at 0, so that the masks replace them. Fills
    // and densities are fractions here and become percentages only in the printed line: 0.0123
    // prints as 1.23 %.
    double leastFill = 1, mostFill = 0, leastLength = 1e9, leastWidth = 1e9, mostDensity = 0;
    for (const ShapeMask& m : views.recipes) {
        const ShapeFigures f = figuresOf(m);
        leastFill = std::min(leastFill, f.fill), mostFill = std::max(mostFill, f.fill);
        leastLength = std::min(leastLength, f.length), leastWidth = std::min(leastWidth, f.width);
        mostDensity = std::max(mostDensity, f.density);
    }
    // left starts far to the right and right far to the left, so the first reach sets both.
    Reach all{1e9, -1e9, 0, 0};
    const auto pairs = pairsOf(d);
    // Makes one pass more than there are recipes: the last, k == kRecipeCount, takes testRecipe.
    // Without pairs there is no pass at all.
    for (int k = 0; pairs && k <= kRecipeCount; ++k) {
        const Reach r = reachOf(*pairs, k < kRecipeCount ? d.recipes[k] : d.testRecipe);
        all.left = std::min(all.left, r.left), all.right = std::max(all.right, r.right);
        all.farthestFromAxis = std::max(all.farthestFromAxis, r.farthestFromAxis);
        all.stretch = std::max(all.stretch, r.stretch);
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "fills %.2f to %.2f %%, length %.2f, width %.3f, density %.1f %%; stretch %.3f; x %.3f to "
                  "%.3f, %.3f from the axis",
                  100 * leastFill, 100 * mostFill, leastLength, leastWidth, 100 * mostDensity, all.stretch, all.left, all.right,
                  all.farthestFromAxis);
    return text;
}

// Every measure of every design, and each pair of them; the number of
// problems found.
int check(const std::vector<DesignFile>& files, TestViewer& viewer) {
    // views and drawn run parallel to files. An entry of views means something only where drawn is
    // true, which the comparison of pairs relies on.
    std::vector<DesignViews> views(files.size());
    std::vector<bool> drawn(files.size(), false);
    int problems = 0;
    // Prints and counts in one step, so that the total matches the lines shown.
    auto say = [&](const std::string& problem) {
        std::printf("  %s\n", problem.c_str());
        ++problems;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        Design d;
        std::vector<std::string> found;
        // A file that cannot be read turns into a finding like any other. d then holds no usable
        // design, and the tests for an empty `found` below keep it from being used.
        try {
            d = readDesign(files[i].path);
            found = formProblems(d);
        } catch (const HostError& e) {
            found = {e.what()};
        }
        // The stages build on each other: form, then reach, then the drawn shapes. Each runs only
        // if those before found nothing, so a design reports the problems of its first failing
        // stage, and one with a bad form or reach never gets to the viewer.
        if (found.empty()) found = reachProblems(d);
        if (found.empty()) {
            views[i] = viewer.designViews(d);
            // Set before the shapes are judged: a design that fails only there is still compared
            // with the others.
            drawn[i] = true;
            found = shapeProblems(views[i]);
        }
        // figuresLine is called only for a design that passed, whose views are therefore filled.
        // Its temporary string lives until printf returns, so the pointer from c_str() stays valid
        // for the call.
        std::printf("%s: %s%s\n", files[i].name.c_str(), found.empty() ? "passes; " : "FAILS",
                    found.empty() ? figuresLine(d, views[i]).c_str() : "");
        for (const std::string& p : found) say(p);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Stopping below i takes each pair once and no design with itself: 4 files make 6 pairs.
        for (std::size_t j = 0; j < i; ++j) {
            if (!drawn[i] || !drawn[j]) continue;
            const std::string p = likenessProblem(files[j].name, views[j], files[i].name, views[i]);
            if (!p.empty()) std::printf("%s\n", p.c_str()), ++problems;
        }
    }
    std::printf("%zu designs checked: %s\n", files.size(),
                problems == 0 ? "every measure passes" : (std::to_string(problems) + " problems").c_str());
    return problems;
}

void drawSheetFile(const std::vector<DesignFile>& files, TestViewer& viewer, const std::string& path) {
    std::vector<SheetTile> tiles;
    // All tiles are drawn in memory before the PNG is written, so an exception from any design
    // comes before writePng is called.
    for (const DesignFile& f : files) tiles.push_back({f.name, viewer.designViews(f.path)});
    const Size size = sheetSize(tiles.size());
    const std::vector<std::uint32_t> pixels = drawSheet(tiles);
    writePng(path, pixels.data(), size.width, size.height, size.width);
    note("wrote " + path + " (" + std::to_string(tiles.size()) + " designs)");
}

int runDesigns(const DesignsOptions& options) {
    // Checked before the designs are looked up and the plug-in is loaded, so a wrong path is
    // reported before the slow work.
    if (!options.sheet.empty()) {
        if (outputKindOf(options.sheet) != OutputKind::Png) throw usageError("--sheet writes a .png file");
        checkOutputPath(options.sheet);
    }
    const std::vector<DesignFile> files = chosen(options);
    // Only a run without names can arrive here empty, since chosen adds one entry for each name.
    if (files.empty()) throw HostError("there are no designs (no gallery was found, and " + userDesignsFolder() +
                                       " holds none)");
    // The plain list needs no plug-in, so it returns before the viewer is made.
    if (!options.check && options.sheet.empty()) {
        list(files);
        return 0;
    }
    TestViewer viewer(options.plugin);
    int failed = 0;
    if (options.check) failed = check(files, viewer);
    // --check and --sheet may be given together. The sheet is drawn even when designs failed, and
    // the check alone decides the exit code.
    if (!options.sheet.empty()) drawSheetFile(files, viewer, options.sheet);
    // The count itself would not do as an exit code: POSIX passes on eight bits, so 256 problems
    // would look like success.
    return failed == 0 ? 0 : kExitFailure;
}

}  // namespace

void addDesignsCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<DesignsOptions>();
    auto* cmd = app.add_subcommand("designs", "List the designs, check them, or draw their contact sheet");
    cmd->footer(
        "A design is a settings file with a name (its file's, without .ini) and a one-line description; "
        "render, play, live and shape take it with --design NAME. Yours (saved with S in the play and live "
        "windows, or made with skelmir shape --random) are looked up before the gallery's.");
    addOptions(*cmd, designsTable(), *options);
    // The callback only stores the work in `action`; the shared options keep the parsed values
    // alive until it runs.
    cmd->callback([&action, options] { action = [options] { return runDesigns(*options); }; });
}

}  // namespace skelmir::host
