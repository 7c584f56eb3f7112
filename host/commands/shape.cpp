// `skelmir shape`: the plug-in's test view of a recipe, the shape designer's
// tool, into a PNG or, with --watch, into a window that is redrawn whenever
// the settings file changes. The test view is switched on in a private copy
// of the settings; the user's file is never changed.
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/window_options.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/video_output.h"
#include "host/outputs/window_loop.h"
#include "host/picture/upscaler.h"
#include "host/session/settings_path.h"
#include "host/session/test_view.h"

namespace skelmir::host {

namespace {

struct ShapeOptions {
    std::string settings;
    std::string recipe;  // empty: the file's TESTSET
    std::string size = defaults::kShapeSize;
    std::string drawSize;
    std::string output;
    std::string plugin;
    bool watch = false;
    LiveTesting testing;
};

OptionTable<ShapeOptions> shapeTable() {
    using O = ShapeOptions;
    using namespace rows;
    OptionTable<O> table = {
        text(&O::settings, "--settings", std::string(kSettingsHelp) + "; never changed"),
        typed(&O::recipe, "--recipe", "DIGITS", "Recipe to show, up to nine digits (default: the file's TESTSET)"),
        size(&O::size, "--size", "Picture size", defaults::kShapeSize),
        drawSize(&O::drawSize),
        text(&O::plugin, "--plugin", kPluginHelp),
        text(&O::output, "-o,--output", "PNG file to write"),
        flag(&O::watch, "--watch", "Show in a window, redrawn when the settings file changes"),
    };
    appendLiveTesting(table, &O::testing);
    return table;
}

// The options that only mean something with --watch, and -o, which does not.
void relateToWatch(const GivenOptions& given) {
    CLI::Option* watch = given.option("--watch");
    given.option("--output")->excludes(watch);
    given.option("--exit-after")->needs(watch);
    given.option("--screenshot")->needs(watch);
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

int runShape(const ShapeOptions& options) {
    if (options.output.empty()) throw usageError("shape needs -o FILE.png (or --watch)");
    if (outputKindOf(options.output) != OutputKind::Png) throw usageError("shape writes a .png file");
    const TestViewRequest request = requestOf(options, options.settings);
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
    ShapeWatch(const ShapeOptions& options, const std::string& watched)
        : options_(options), watched_(watched), seen_(signatureOf(watched)) {
        pixels_ = drawTestView(requestOf(options_, options_.settings));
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
            pixels_ = drawTestView(requestOf(options_, options_.settings));
            return true;
        } catch (const HostError& e) {
            error(std::string(e.what()) + " (keeping the last picture)");
            return false;
        }
    }

private:
    const ShapeOptions& options_;
    std::string watched_;
    FileSignature seen_;
    std::vector<std::uint32_t> pixels_;
};

// The file is looked at every this many frames of the window (60 a second).
constexpr std::int64_t kFramesBetweenLooks = 12;

int runShapeWatch(const ShapeOptions& options) {
    const Size size = parseSize(options.size);
    const Size draw = chooseDrawSize(options.drawSize, size);
    const std::string watched = options.settings.empty() ? defaultSettingsPath() : options.settings;
    // The first picture must work; later ones may fail while the file is
    // being edited.
    ShapeWatch shapes(options, watched);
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
