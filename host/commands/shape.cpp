// `skelmir shape`: the plug-in's test view of a recipe, the shape designer's
// tool, into a PNG or, with --watch, into a window that is redrawn whenever
// the settings file changes. The test view is switched on in a private copy
// of the settings; the user's file is never changed.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "host/commands/command.h"
#include "host/commands/options.h"
#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/outputs/live_testing.h"
#include "host/outputs/sdl_window.h"
#include "host/session/plugin_session.h"
#include "host/session/settings_copy.h"
#include "host/session/settings_path.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

namespace {

// How often --watch looks at the settings file.
constexpr Uint64 kWatchIntervalMs = 200;

struct ShapeOptions {
    std::string settings;
    std::string recipe;  // empty: the file's TESTSET
    std::string size = defaults::kShapeSize;
    std::string output;
    std::string plugin;
    bool watch = false;
    LiveTesting testing;
};

void checkRecipe(const std::string& recipe) {
    if (recipe.size() > 9) throw usageError("bad --recipe " + recipe + ": at most nine digits");
    for (char c : recipe) {
        if (c < '1' || c > '9') throw usageError("bad --recipe " + recipe + ": digits 1 to 9 only");
    }
}

// Renders the test view into `pixels` (width * height, black first).
void drawShape(const ShapeOptions& options, const Size& size, std::vector<std::uint32_t>& pixels) {
    checkRecipe(options.recipe);
    PluginSession session(options.plugin);
    const std::string source = session.settingsFile(options.settings, false);
    SettingsCopy copy(source);
    const std::string section = session.plugin().name;
    copy.set(section, "TESTMODE", "1");
    if (!options.recipe.empty()) copy.set(section, "TESTSET", options.recipe);
    session.loadSettingsFile(copy.path());

    pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0);
    AudioFrame silence{};
    session.render(pixels.data(), size.width, size.height, size.width, silence);
    // The test view always draws its horizontal axis across the middle row.
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(size.height / 2) * size.width;
    int axis = 0;
    for (int x = 0; x < size.width; ++x) axis += (row[x] & 0x00FFFFFFu) == 0x00FF0000u;
    if (axis < size.width / 2) {
        throw HostError("plug-in " + session.pluginPath() +
                        " did not show its test view (it ignored TESTMODE=1 in the settings file)");
    }
}

int runShape(const ShapeOptions& options) {
    if (options.output.empty()) throw usageError("shape needs -o FILE.png (or --watch)");
    if (outputKindOf(options.output) != OutputKind::Png) throw usageError("shape writes a .png file");
    const Size size = parseSize(options.size);
    checkWritableFolder(options.output);
    std::vector<std::uint32_t> pixels;
    drawShape(options, size, pixels);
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

int runShapeWatch(const ShapeOptions& options) {
    const Size size = parseSize(options.size);
    const LiveTesting& testing = options.testing;
    checkScreenshot(testing);
    const std::string watched = options.settings.empty() ? defaultSettingsPath() : options.settings;

    // The first picture must work; later ones may fail while the file is
    // being edited, and the last good picture stays up.
    FileSignature seen = signatureOf(watched);
    std::vector<std::uint32_t> pixels;
    drawShape(options, size, pixels);
    if (!seen.exists) seen = signatureOf(watched);  // made by drawShape

    const SdlShutdown sdl;
    SdlWindow window("skelmir shape - " + watched, size.width, size.height, false);
    auto showPicture = [&] {
        window.show(pixels.data());
        if (!testing.screenshot.empty()) window.saveScreenshot(testing.screenshot);
    };
    showPicture();
    std::fprintf(stderr, "skelmir: watching %s (F full screen, Esc quits)\n", watched.c_str());

    const Deadline exitAt(testing.exitAfter);
    Uint64 lastLook = SDL_GetTicks64();
    bool quit = false;
    while (!quit) {
        WindowEvent event = window.nextEvent(static_cast<int>(kWatchIntervalMs / 4));
        if (event == WindowEvent::Quit) quit = true;
        if (event == WindowEvent::Fullscreen) window.toggleFullscreen();
        if (event == WindowEvent::Redraw) window.present();
        if (exitAt.passed()) quit = true;
        if (quit || SDL_GetTicks64() - lastLook < kWatchIntervalMs) continue;
        lastLook = SDL_GetTicks64();

        const FileSignature now = signatureOf(watched);
        if (now == seen) continue;
        seen = now;
        if (!now.exists) {
            std::fprintf(stderr, "skelmir: %s is gone; waiting for it to come back\n", watched.c_str());
            continue;
        }
        try {
            drawShape(options, size, pixels);
            showPicture();
        } catch (const HostError& e) {
            std::fprintf(stderr, "skelmir: %s (keeping the last picture)\n", e.what());
        }
    }
    return 0;
}

}  // namespace

void addShapeCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<ShapeOptions>();
    ShapeOptions& o = *options;
    auto* cmd = app.add_subcommand("shape", "Draw the shape of a recipe (the test view) for designing shapes");
    addSettingsOption(*cmd, o.settings, "; never changed");
    cmd->add_option("--recipe", o.recipe, "Recipe to show, up to nine digits (default: the file's TESTSET)");
    cmd->add_option("--size", o.size, "Picture size WIDTHxHEIGHT")->capture_default_str();
    addPluginOption(*cmd, o.plugin);
    auto* output = cmd->add_option("-o,--output", o.output, "PNG file to write");
    auto* watch = cmd->add_flag("--watch", o.watch, "Show in a window, redrawn when the settings file changes");
    output->excludes(watch);
    addLiveTestingOptions(*cmd, o.testing, watch);
    cmd->callback([&action, options] {
        action = [options] { return options->watch ? runShapeWatch(*options) : runShape(*options); };
    });
}

}  // namespace skelmir::host
