// The live views. `play` lets the sound device set the pace: each frame
// shows the analysis centred on the sample being heard, whatever the frame
// rate turns out to be. `shape --watch` redraws the test view whenever the
// settings file changes, through the same temporary copy as `shape`.
#include "host/live_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/audio_decoder.h"
#include "host/frame_fade.h"
#include "host/host_error.h"
#include "host/live_audio.h"
#include "host/output_file.h"
#include "host/plugin_session.h"
#include "host/settings_path.h"
#include "host/sdl_audio.h"
#include "host/sdl_window.h"
#include "host/video_sink.h"

namespace skelmir::host {

namespace {

// The plug-in's motion is paced per frame, as in a 60 fps render.
constexpr int kFramesPerSecond = 60;
// Decoded ahead of the device: enough to ride out a slow frame.
constexpr double kAheadSeconds = 0.25;
// How often the settings file is looked at.
constexpr Uint64 kWatchIntervalMs = 200;

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void checkScreenshot(const LiveTesting& testing) {
    if (testing.screenshot.empty()) return;
    if (outputKindOf(testing.screenshot) != OutputKind::Png) throw usageError("--screenshot writes a .png file");
    checkWritableFolder(testing.screenshot);
}

class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(seconds < 0 ? 0 : SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000.0)) {}
    bool passed() const { return end_ != 0 && SDL_GetTicks64() >= end_; }

private:
    Uint64 end_;
};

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

}  // namespace

int runPlay(const PlayOptions& options) {
    const Size size = parseSize(options.size);
    if (!(options.decay >= 0.0 && options.decay <= 1.0)) throw usageError("--decay must be 0 to 1");
    checkScreenshot(options.testing);

    AudioDecoder decoder(options.input);
    PluginSession session(options.plugin);
    session.loadSettings(options.settings, false);

    const int rate = decoder.sampleRate();
    LiveAnalysis analysis(rate);
    SampleHistory history;
    const SdlShutdown sdl;
    SdlAudioOut audio(rate, static_cast<std::int64_t>(kAheadSeconds * rate));
    SdlWindow window("skelmir - " + baseName(options.input), size.width, size.height, options.fullscreen);

    // The decoder runs as far ahead of the device as the ring allows.
    std::vector<float> chunk(4096 * 2);
    bool decodedAll = false;
    std::int64_t decoded = 0;
    auto topUp = [&] {
        while (!decodedAll) {
            const std::int64_t room = std::min<std::int64_t>(audio.space(), 4096);
            if (room < 512) break;
            const std::int64_t got = decoder.readStereo(chunk.data(), room);
            if (got <= 0) {
                decodedAll = true;
                break;
            }
            history.append(chunk.data(), got);
            audio.push(chunk.data(), got);
            decoded += got;
        }
    };
    topUp();
    std::fprintf(stderr, "skelmir: playing %s (Space pauses, F full screen, Esc quits)\n", options.input.c_str());
    audio.setPaused(false);

    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    std::vector<std::uint32_t> pixels(count, 0);
    AudioFrame frame;
    bool paused = false, quit = false;
    const Deadline exitAt(options.testing.exitAfter);
    const Uint64 tick = SDL_GetPerformanceFrequency() / kFramesPerSecond;
    Uint64 next = SDL_GetPerformanceCounter();
    while (!quit) {
        for (WindowEvent event; (event = window.nextEvent(0)) != WindowEvent::None;) {
            if (event == WindowEvent::Quit) quit = true;
            if (event == WindowEvent::Pause) {
                paused = !paused;
                audio.setPaused(paused);
            }
            if (event == WindowEvent::Fullscreen) window.toggleFullscreen();
            if (event == WindowEvent::Redraw) window.present();
        }
        topUp();
        if (!paused) {
            const std::int64_t heard = audio.heardSample();
            history.dropBefore(heard - analysis.reach());
            analysis.frameAt(history, heard, frame);
            fadeFrame(pixels.data(), count, options.decay);
            session.render(pixels.data(), size.width, size.height, size.width, frame);
            window.show(pixels.data());
            // The track is over once its last sample has been heard.
            if (decodedAll && audio.pending() == 0 && heard >= decoded) quit = true;
        }
        if (exitAt.passed()) quit = true;

        next += tick;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < next) {
            SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
        } else {
            next = now;  // late: no catching up with a burst of frames
        }
    }
    audio.setPaused(true);
    if (!options.testing.screenshot.empty()) window.saveScreenshot(options.testing.screenshot);
    return 0;
}

int runShapeWatch(const ShapeOptions& options, const LiveTesting& testing) {
    const Size size = parseSize(options.size);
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

}  // namespace skelmir::host
