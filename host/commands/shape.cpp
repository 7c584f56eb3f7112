// `skelmir shape`: the plug-in's test view of a recipe, the shape designer's
// tool, into a PNG or, with --watch, into a window that is redrawn whenever
// the settings file changes. The test view is switched on in a private copy
// of the settings; the user's file is never changed.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/window_options.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/video_output.h"
#include "host/outputs/window_loop.h"
#include "host/picture/upscaler.h"
#include "host/session/design_files.h"
#include "host/session/design_maker.h"
#include "host/session/settings_path.h"
#include "host/session/test_view.h"

namespace skelmir::host {

namespace {

struct ShapeOptions {
    std::string settings;
    std::string design;
    std::string recipe;  // empty: the file's TESTSET
    std::string size = defaults::kShapeSize;
    std::string drawSize;
    std::string output;
    std::string plugin;
    bool watch = false;
    bool random = false;
    std::optional<std::int64_t> seed;
    int count = 1;
    bool force = false;
    bool quiet = false;
    LiveTesting testing;
};

inline constexpr Range<int> kCount{"--count", 1, 1000};

OptionTable<ShapeOptions> shapeTable() {
    using O = ShapeOptions;
    using namespace rows;
    OptionTable<O> table = {
        text(&O::settings, "--settings", std::string(kSettingsHelp) + "; never changed"),
        text(&O::design, "--design", kDesignHelp),
        typed(&O::recipe, "--recipe", "DIGITS", "Recipe to show, up to nine digits (default: the file's TESTSET)"),
        size(&O::size, "--size", "Picture size", defaults::kShapeSize),
        drawSize(&O::drawSize),
        text(&O::plugin, "--plugin", kPluginHelp),
        text(&O::output, "-o,--output",
             "PNG file to write; with --random the design's .ini file (default: among your designs, "
             "$XDG_DATA_HOME/skelmir/designs, named made-SEED)"),
        flag(&O::watch, "--watch", "Show in a window, redrawn when the settings file changes"),
        flag(&O::random, "--random", "Make a new design that passes the gallery's measures"),
        number(&O::seed, limits::kSeed, "With --random: the seed the design is made from (default: the clock)"),
        number(&O::count, kCount, "With --random: make this many, FILE-1.ini to FILE-K.ini (seeds N, N + 1 ...)"),
        flag(&O::force, "-f,--force", "With --random: overwrite existing files"),
        flag(&O::quiet, "-q,--quiet", "Print nothing but errors"),
    };
    appendLiveTesting(table, &O::testing);
    return table;
}

// The options that only mean something with --watch or --random, and
// those that do not go with them.
void relateToWatch(const GivenOptions& given) {
    CLI::Option* watch = given.option("--watch");
    CLI::Option* random = given.option("--random");
    given.option("--output")->excludes(watch);
    given.option("--exit-after")->needs(watch);
    given.option("--screenshot")->needs(watch);
    given.option("--design")->excludes(given.option("--settings"));
    random->excludes(watch)->excludes(given.option("--design"))->excludes(given.option("--settings"));
    random->excludes(given.option("--recipe"))->excludes(given.option("--size"))->excludes(given.option("--draw-size"));
    given.option("--seed")->needs(random);
    given.option("--count")->needs(random);
    given.option("--force")->needs(random);
}

// The settings file shown: --design's, --settings', or the default one.
std::string settingsOf(const ShapeOptions& options) {
    return options.design.empty() ? options.settings : findDesign(options.design).path;
}

// The test view at the size it is drawn at.
TestViewRequest requestOf(const ShapeOptions& options, const std::string& settings) {
    return {options.plugin, settings, options.recipe, chooseDrawSize(options.drawSize, parseSize(options.size))};
}

// Pixels of `from`'s size scaled up (or down) to `to`.
std::vector<std::uint32_t> scaledTo(const std::vector<std::uint32_t>& pixels, Size from, Size to) {
    if (from == to) return pixels;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(to.width) * to.height);
    PlaneScaler(from.width, from.height, to.width, to.height, 4)
        .scale(reinterpret_cast<const std::uint8_t*>(pixels.data()), from.width * 4,
               reinterpret_cast<std::uint8_t*>(out.data()), to.width * 4);
    return out;
}

// A seed for a run without --seed, said so that the designs can be made again.
std::uint64_t clockSeed() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<std::uint64_t>(now.tv_sec) * 1000003u + static_cast<std::uint64_t>(now.tv_nsec / 1000) +
            static_cast<std::uint64_t>(getpid())) %
           4294967296u;
}

// The files of --count K: FILE.ini itself for one, FILE-1.ini ... otherwise;
// without -o, none yet (they go among the user's designs).
std::vector<std::string> randomOutputs(const ShapeOptions& options) {
    if (options.output.empty()) return {};
    const std::string& out = options.output;
    if (out.size() <= 4 || out.compare(out.size() - 4, 4, ".ini") != 0) {
        throw usageError("shape --random writes a design: -o must name a .ini file, not " + out);
    }
    std::vector<std::string> files;
    for (int k = 1; k <= options.count; ++k) {
        files.push_back(options.count == 1 ? out : out.substr(0, out.size() - 4) + "-" + std::to_string(k) + ".ini");
    }
    for (const std::string& file : files) {
        if (!isDesignName(stem(file))) {
            throw usageError("a design's file is named after it, in lower-case letters, digits and single hyphens: " +
                             baseName(file) + " is not");
        }
        checkOutputPath(file, SpecialFiles::Refuse);
        checkNotExisting(file, options.force, "design");
    }
    return files;
}

int runRandom(const ShapeOptions& options) {
    const std::vector<std::string> files = randomOutputs(options);
    const std::uint64_t seed = options.seed ? static_cast<std::uint64_t>(*options.seed) : clockSeed();
    const std::string yours = userDesignsFolder();
    if (files.empty()) makeFolders(yours);
    DesignMaker maker(options.plugin);
    for (int k = 0; k < options.count; ++k) {
        const std::uint64_t each = seed + static_cast<std::uint64_t>(k);
        // Among the user's designs, named after the seed, beside any of that name.
        const std::string file = files.empty() ? freeDesignPath(yours, "made-" + std::to_string(each)) : files[k];
        const MadeDesign made = maker.make(each, stem(file));
        writeDesign(file, made.design);
        note("wrote " + file + " (seed " + std::to_string(each) + (files.empty() ? "; --design " + stem(file) : "") +
             ")");
    }
    return 0;
}

int runShape(const ShapeOptions& options) {
    if (options.random) return runRandom(options);
    if (options.output.empty()) throw usageError("shape needs -o FILE.png (or --watch)");
    if (outputKindOf(options.output) != OutputKind::Png) throw usageError("shape writes a .png file");
    const TestViewRequest request = requestOf(options, settingsOf(options));
    const Size size = parseSize(options.size);
    checkWritableFolder(options.output);
    const std::vector<std::uint32_t> pixels = scaledTo(drawTestView(request), request.size, size);
    writePng(options.output, pixels.data(), size.width, size.height, size.width);
    return 0;
}

// What tells that a file changed: an editor may rewrite it in place or
// replace it by a new file.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileSignature&) const = default;
};

FileSignature signatureOf(const std::string& path) {
    FileSignature sig;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return sig;
    sig.exists = true;
    sig.device = st.st_dev;
    sig.inode = st.st_ino;
    sig.size = st.st_size;
    sig.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return sig;
}

// A window kept showing the settings file's test view: the file looked at
// every few frames, the picture redrawn when it changed. A redraw that
// fails (the file half edited) keeps the last good picture.
class ShapeWatch {
public:
    // `settings` empty: the default file, made on first use.
    ShapeWatch(const ShapeOptions& options, const std::string& settings, const std::string& watched)
        : options_(options), settings_(settings), watched_(watched), seen_(signatureOf(watched)) {
        pixels_ = drawTestView(requestOf(options_, settings_));
        if (!seen_.exists) seen_ = signatureOf(watched_);  // made by the first picture
    }

    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

    // Whether a new picture was drawn.
    bool look() {
        const FileSignature now = signatureOf(watched_);
        if (now == seen_) return false;
        seen_ = now;
        if (!now.exists) {
            note(watched_ + " is gone; waiting for it to come back");
            return false;
        }
        try {
            pixels_ = drawTestView(requestOf(options_, settings_));
            return true;
        } catch (const HostError& e) {
            error(std::string(e.what()) + " (keeping the last picture)");
            return false;
        }
    }

private:
    const ShapeOptions& options_;
    std::string settings_, watched_;
    FileSignature seen_;
    std::vector<std::uint32_t> pixels_;
};

// The file is looked at every this many frames of the window (60 a second).
constexpr std::int64_t kFramesBetweenLooks = 12;

int runShapeWatch(const ShapeOptions& options) {
    const Size size = parseSize(options.size);
    const Size draw = chooseDrawSize(options.drawSize, size);
    const std::string chosen = settingsOf(options);
    const std::string watched = chosen.empty() ? defaultSettingsPath() : chosen;
    // The first picture must work; later ones may fail while the file is
    // being edited.
    ShapeWatch shapes(options, chosen, watched);
    checkScreenshot(options.testing);

    const SdlShutdown sdl;
    SdlWindow window("skelmir shape - " + watched, size, draw, false);
    auto show = [&] {
        window.show(shapes.pixels().data());
        saveScreenshot(window, options.testing);
    };
    show();
    note("watching " + watched + " (F full screen, Esc quits)");
    WindowControl control(window, options.testing.exitAfter);
    for (std::int64_t turn = 1; control.beforeFrame() != LoopControl::Step::Stop; ++turn) {
        if (turn % kFramesBetweenLooks == 0 && shapes.look()) show();
        control.afterFrame(0);
    }
    return 0;
}

}  // namespace

void addShapeCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<ShapeOptions>();
    auto* cmd = app.add_subcommand("shape", "Draw the shape of a recipe (the test view) for designing shapes");
    relateToWatch(*addOptions(*cmd, shapeTable(), *options));
    cmd->callback([&action, options] {
        action = [options] { return options->watch ? runShapeWatch(*options) : runShape(*options); };
    });
}

}  // namespace skelmir::host
