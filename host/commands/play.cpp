// `skelmir play`: a track in a window with its music playing. The sound
// device sets the pace: each frame shows the analysis centred on the sample
// being heard, whatever the frame rate turns out to be.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/analysis/live_analysis.h"
#include "host/sources/audio_decoder.h"
#include "host/analysis/sample_history.h"
#include "host/sources/sdl_audio.h"
#include "host/commands/command.h"
#include "host/commands/options.h"
#include "host/base/host_error.h"
#include "host/base/paths.h"
#include "host/outputs/frame_pacer.h"
#include "host/outputs/live_testing.h"
#include "host/outputs/sdl_window.h"
#include "host/session/plugin_session.h"
#include "host/picture/frame_fade.h"

namespace skelmir::host {

namespace {

// Decoded ahead of the device: enough to ride out a slow frame, and never
// less than a few reads (tracks at very low rates).
constexpr double kAheadSeconds = 0.25;
constexpr std::int64_t kAheadFramesAtLeast = 8192;

struct PlayOptions {
    std::string input;
    std::string size = defaults::kVideoSize;
    bool fullscreen = false;
    std::string settings;
    std::string plugin;
    double decay = defaults::kDecay;
    LiveTesting testing;
};

int runPlay(const PlayOptions& options) {
    const Size size = parseSize(options.size);
    checkRange(limits::kDecay, options.decay);
    checkScreenshot(options.testing);

    AudioDecoder decoder(options.input);
    PluginSession session(options.plugin);
    session.loadSettings(options.settings, false);

    const int rate = decoder.sampleRate();
    LiveAnalysis analysis(rate);
    SampleHistory history;
    const SdlShutdown sdl;
    SdlAudioOut audio(rate, std::max(kAheadFramesAtLeast, static_cast<std::int64_t>(kAheadSeconds * rate)));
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
    FramePacer pacer;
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

        pacer.wait();
    }
    audio.setPaused(true);
    if (!options.testing.screenshot.empty()) window.saveScreenshot(options.testing.screenshot);
    return 0;
}

}  // namespace

void addPlayCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<PlayOptions>();
    PlayOptions& o = *options;
    auto* cmd = app.add_subcommand("play", "Play music in a window with the visuals");
    cmd->add_option("INPUT", o.input, "Audio file")->required();
    cmd->add_option("--size", o.size, "Window size WIDTHxHEIGHT")->capture_default_str();
    cmd->add_flag("--fullscreen", o.fullscreen, "Start in full screen");
    addSettingsOption(*cmd, o.settings);
    addPluginOption(*cmd, o.plugin);
    addNumber(*cmd, limits::kDecay, o.decay, "Brightness kept from frame to frame (0 clears to black)");
    addLiveTestingOptions(*cmd, o.testing);
    cmd->callback([&action, options] { action = [options] { return runPlay(*options); }; });
}

}  // namespace skelmir::host
