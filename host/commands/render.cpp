#include "host/commands/render.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "host/sources/audio_decoder.h"
#include "host/sources/audio_feed.h"
#include "host/sources/loudness.h"
#include "host/commands/command.h"
#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/base/progress.h"
#include "host/base/subprocess.h"
#include "host/session/plugin_clock.h"
#include "host/session/plugin_session.h"
#include "host/outputs/site_presets.h"
#include "host/outputs/video_sink.h"

namespace skelmir::host {

namespace {

// The picture size: --size, else the site preset's, else the default.
Size outputSize(const RenderOptions& options, const SitePreset* site) {
    if (!options.size.empty()) {
        const Size size = parseSize(options.size);
        if (site != nullptr && site->vertical && size.height <= size.width) {
            throw usageError("--for " + options.site + " is vertical: --size " + options.size +
                             " must be taller than wide");
        }
        return size;
    }
    if (site != nullptr && site->width > 0) return Size{site->width, site->height};
    return parseSize(defaults::kVideoSize);
}

// Where the plug-in draws: --draw-size, else the preset's (presetDrawSize),
// else the output's size. The picture is scaled to the output, so the two
// must have the same shape.
Size drawSize(const RenderOptions& options, const SitePreset* site, Size output) {
    if (options.drawSize.empty()) {
        if (site == nullptr) return output;
        const DrawSize d = presetDrawSize(output.width, output.height);
        return Size{d.width, d.height};
    }
    const Size draw = parseSize(options.drawSize, "--draw-size");
    const double drawShape = static_cast<double>(draw.width) / draw.height;
    const double outputShape = static_cast<double>(output.width) / output.height;
    if (std::fabs(drawShape / outputShape - 1.0) > 0.01) {
        throw usageError("--draw-size " + options.drawSize + " and the output's " + std::to_string(output.width) + "x" +
                         std::to_string(output.height) + " have different shapes");
    }
    return draw;
}

EncodingRequest encodingRequest(const RenderOptions& options) {
    EncodingRequest request;
    request.codec = options.codec;
    request.crf = options.crf;
    if (!options.bitrate.empty()) request.bitrate = parseBitrate(options.bitrate);
    request.encoderPreset = options.encoderPreset;
    request.site = options.site;
    request.alpha = options.alpha;
    return request;
}

// The sound measured (said unless quiet) and the filters that normalise it.
void normaliseLoudness(VideoOutput& output, double target, bool quiet) {
    const Loudness before = measureLoudness(output.audioPath, output.startSample, output.sampleCount);
    if (!before.measured || before.integrated < kSilentLoudness) {
        std::fprintf(stderr, "skelmir: warning: %s is silent: its loudness is left as it is\n",
                     output.audioPath.c_str());
        return;
    }
    if (!quiet) {
        std::fprintf(stderr, "skelmir: loudness of %s: %s; normalising to %.1f LUFS, true peak at most %.1f dBTP\n",
                     baseName(output.audioPath).c_str(), loudnessText(before).c_str(), target, kTruePeakCeiling);
    }
    output.audioFilters = normalisingFilters(before, target);
    output.loudnessAfter = std::make_shared<Loudness>();
}

// One track into one output.
int renderOne(const RenderOptions& options, const std::string& input) {
    const OutputKind kind = outputKindOf(options.output);
    const SitePreset* site = options.site.empty() ? nullptr : &findSitePreset(options.site);
    Size size = outputSize(options, site);
    checkRange(limits::kFps, options.fps);
    checkRange(limits::kDecay, options.decay);
    checkRange(limits::kStart, options.start);
    if (options.duration) checkRange(limits::kDuration, *options.duration);
    if (options.at) checkRange(limits::kAt, *options.at);
    if (options.at && kind != OutputKind::Png) throw usageError("--at only goes with a .png output");
    const EncodingRequest request = encodingRequest(options);
    if (!isEncodedVideo(kind)) {
        const char* what = kind == OutputKind::Y4m ? ".y4m" : "PNG output";
        if (!options.codec.empty()) throw usageError(std::string("--codec does not go with ") + what);
        if (options.crf) throw usageError(std::string("--crf does not go with ") + what);
        if (!options.bitrate.empty()) throw usageError(std::string("--bitrate does not go with ") + what);
        if (!options.encoderPreset.empty()) throw usageError(std::string("--encoder-preset does not go with ") + what);
        if (options.loudness) {
            throw usageError(std::string("--loudness does not go with ") + what +
                             ": it has no sound (write .mp4, .webm or .mov)");
        }
    }
    if (options.alpha && kind == OutputKind::Y4m) {
        throw usageError("--alpha does not go with .y4m (yuv420p has no alpha): write .webm, .mov or PNG");
    }
    if (options.alpha && !options.background.empty()) {
        throw usageError("--alpha does not go with --background: the background would cover every pixel");
    }
    Encoding encoding;
    if (isEncodedVideo(kind) || kind == OutputKind::Y4m) {
        // yuv420p halves the colour planes: both sides must be even.
        Size even{size.width + (size.width & 1), size.height + (size.height & 1)};
        if (even.width != size.width || even.height != size.height) {
            std::fprintf(stderr, "skelmir: note: %dx%d rounded up to %dx%d (video needs even sizes)\n", size.width,
                         size.height, even.width, even.height);
            size = even;
        }
    }
    if (isEncodedVideo(kind)) encoding = chooseEncoding(request, kind, size.width, size.height, options.fps);
    const Size draw = drawSize(options, site, size);

    AudioDecoder decoder(input);
    noteInput(input);
    FrameClock clock = makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), options.start,
                                      options.duration.value_or(-1.0), input.c_str());
    if (site != nullptr && site->maxSeconds > 0) {
        const double seconds = static_cast<double>(clock.sampleCount) / clock.sampleRate;
        if (seconds > site->maxSeconds + 1e-9) {
            char text[240];
            std::snprintf(text, sizeof text,
                          "--for %s takes at most %.0f s, and this render is %.1f s long: "
                          "choose a stretch with --start and --duration",
                          site->name, site->maxSeconds, seconds);
            throw usageError(text);
        }
    }
    const double trackSeconds = static_cast<double>(decoder.frames()) / decoder.sampleRate();
    std::int64_t firstFrame = 0, lastFrame = clock.frameCount() - 1;
    if (kind == OutputKind::Png) {
        // One frame, after up to a second of the frames before it so the
        // trails and the spin look as they do in a video.
        double at = options.at ? *options.at : options.start + 0.5 * clock.sampleCount / clock.sampleRate;
        if (at >= trackSeconds) {
            char text[160];
            std::snprintf(text, sizeof text, "--at %.3f s lies past the end of %s (%.3f s long)", at, input.c_str(),
                          trackSeconds);
            throw usageError(text);
        }
        double warm = std::max(0.0, at - 1.0);
        clock = makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), warm, -1.0, input.c_str());
        lastFrame = std::min<std::int64_t>(std::llround((at - warm) * options.fps), clock.frameCount() - 1);
        firstFrame = lastFrame;
    }

    if (options.seed) setPluginSeed(static_cast<std::uint32_t>(*options.seed));
    PluginSession session(options.plugin);
    session.loadSettings(options.settings, options.quiet);

    VideoOutput output;
    output.kind = kind;
    output.path = options.output;
    output.width = size.width;
    output.height = size.height;
    output.drawWidth = draw.width;
    output.drawHeight = draw.height;
    output.background = options.background;
    output.title = options.title;
    output.subtitle = options.subtitle;
    output.alpha = options.alpha;
    output.fps = options.fps;
    output.audioPath = input;
    output.durationSeconds = static_cast<double>(clock.frameCount()) / clock.fps;
    output.encoding = encoding;
    output.startSample = clock.startSample;
    output.sampleCount = clock.sampleCount;
    if (options.loudness) normaliseLoudness(output, *options.loudness, options.quiet);
    std::unique_ptr<FrameSink> sink = openSink(output);

    AudioFeedAhead feed(decoder, clock);
    const std::size_t count = static_cast<std::size_t>(draw.width) * draw.height;
    // Each frame is drawn straight into the sink's buffer, faded from the
    // frame before; frames before `firstFrame` (a .png's run-up) alternate
    // between two buffers of our own.
    std::vector<std::uint32_t> runUp[2];
    if (firstFrame > 0) runUp[0].resize(count), runUp[1].resize(count);
    const std::uint32_t* previous = nullptr;  // black
    Progress progress(lastFrame + 1, !options.quiet && stderrIsTerminal() && kind != OutputKind::Png, baseName(input));
    AudioFrame frame;
    for (std::int64_t n = 0; n <= lastFrame && feed.next(frame); ++n) {
        std::uint32_t* pixels = n >= firstFrame ? sink->nextFrame() : runUp[n & 1].data();
        fadeFrame(previous, pixels, count, options.decay);
        session.render(pixels, draw.width, draw.height, draw.width, frame);
        if (n >= firstFrame) sink->submit();
        previous = pixels;
        progress.update(n + 1);
    }
    sink->finish();
    progress.finish();
    if (const std::string early = decoder.earlyEndWarning(); !early.empty()) {
        std::fprintf(stderr, "skelmir: warning: %s\n", early.c_str());
    }
    if (output.loudnessAfter && output.loudnessAfter->measured) {
        const Loudness& after = *output.loudnessAfter;
        if (!options.quiet) std::fprintf(stderr, "skelmir: loudness after: %s\n", loudnessText(after).c_str());
        if (std::fabs(after.integrated - *options.loudness) > 0.5) {
            std::fprintf(stderr,
                         "skelmir: warning: %s reached %.1f LUFS, not %.1f: its peaks allow no more under %.1f dBTP\n",
                         options.output.c_str(), after.integrated, *options.loudness, kTruePeakCeiling);
        }
    }
    if (!options.quiet) std::fprintf(stderr, "skelmir: wrote %s\n", options.output.c_str());
    return 0;
}

// A number as the child's command line gives it back exactly.
std::string exactText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The publishing options each track's render is given as they were given
// here, each value joined to its option.
std::vector<std::string> passedOn(const RenderOptions& options) {
    std::vector<std::string> out;
    auto text = [&](const char* name, const std::string& value) {
        if (!value.empty()) out.push_back(std::string(name) + "=" + value);
    };
    text("--codec", options.codec);
    if (options.crf) text("--crf", std::to_string(*options.crf));
    text("--bitrate", options.bitrate);
    text("--encoder-preset", options.encoderPreset);
    text("--for", options.site);
    text("--draw-size", options.drawSize);
    if (options.seed) text("--seed", std::to_string(*options.seed));
    if (options.loudness) text("--loudness", exactText(*options.loudness));
    text("--background", options.background);
    text("--title", options.title);
    text("--subtitle", options.subtitle);
    if (options.alpha) out.push_back("--alpha");
    return out;
}

// Tracks into a folder of videos, one process per track.
int renderMany(const RenderOptions& options) {
    const int jobs = options.jobs.value_or(defaults::kJobs);
    const std::string format = options.format.value_or("mp4");
    checkRange(limits::kJobs, jobs);
    if (format != "mp4" && format != "webm") throw usageError("--format must be mp4 or webm, not " + format);
    if (options.output.empty()) throw usageError("several inputs need -o FOLDER");
    const std::string folder = withoutTrailingSlashes(options.output);
    if (options.inputs.size() == 1 && !isFolder(folder) && options.output.back() != '/') {
        // One input and a file's name: --jobs and --format have no folder to fill.
        bool namesAFile = true;
        try {
            outputKindOf(options.output);
        } catch (const HostError&) {
            namesAFile = false;
        }
        if (namesAFile) {
            throw usageError("--jobs and --format write one video per track into a folder, and " + options.output +
                             " names a file: leave them out, or end the folder's name with /");
        }
    }
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (stem(options.inputs[i]) == stem(options.inputs[j])) {
                throw usageError(options.inputs[j] + " and " + options.inputs[i] + " would both be written to " +
                                 folder + "/" + stem(options.inputs[i]) + "." + format);
            }
        }
    }
    if (fileExists(folder) && !isFolder(folder)) {
        throw usageError("-o must name a folder for videos of each track, and " + folder + " is not one");
    }
    makeFolder(folder);
    if (!options.size.empty()) parseSize(options.size);
    checkRange(limits::kStart, options.start);
    if (options.duration) checkRange(limits::kDuration, *options.duration);
    if (options.at) throw usageError("--at only goes with a .png output");
    const std::string self = executablePath();
    std::size_t nextInput = 0, done = 0;
    int failures = 0, running = 0;
    std::vector<std::pair<pid_t, std::string>> children;
    while (done < options.inputs.size()) {
        while (running < jobs && nextInput < options.inputs.size()) {
            const std::string& input = options.inputs[nextInput++];
            const std::string out = folder + "/" + stem(input) + "." + format;
            // Every value joined to its option, and the track after "--": a
            // name starting with '-' is never read as an option.
            std::vector<std::string> argv = {self,
                                             "render",
                                             "--output=" + out,
                                             "--fps=" + std::to_string(options.fps),
                                             "--decay=" + exactText(options.decay),
                                             "--start=" + exactText(options.start),
                                             "--quiet"};
            if (!options.size.empty()) argv.push_back("--size=" + options.size);
            if (options.duration) argv.push_back("--duration=" + exactText(*options.duration));
            const std::vector<std::string> publishing = passedOn(options);
            argv.insert(argv.end(), publishing.begin(), publishing.end());
            if (!options.settings.empty()) argv.push_back("--settings=" + options.settings);
            if (!options.plugin.empty()) argv.push_back("--plugin=" + options.plugin);
            argv.insert(argv.end(), {"--", input});
            pid_t pid = spawnInherited(argv);
            if (pid < 0) {
                std::fprintf(stderr, "skelmir: cannot start a render of %s\n", input.c_str());
                ++failures;
                ++done;
                continue;
            }
            registerChild(pid, SIGTERM);
            children.emplace_back(pid, out);
            ++running;
        }
        if (running == 0) break;
        int status = 0;
        pid_t pid = wait(&status);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        unregisterChild(pid);
        --running;
        ++done;
        for (const auto& [child, out] : children) {
            if (child != pid) continue;
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) ++failures;
            if (!options.quiet || !ok) {
                std::fprintf(stderr, "skelmir: [%zu/%zu] %s %s\n", done, options.inputs.size(), ok ? "wrote" : "FAILED",
                             out.c_str());
            }
        }
    }
    return failures == 0 ? 0 : kExitFailure;
}

}  // namespace

int runRender(const RenderOptions& options) {
    if (options.inputs.empty()) throw usageError("render needs an INPUT");
    // --jobs or --format make a folder of videos whatever the number of
    // inputs: a glob that matches one track must not give PNG frames.
    if (options.inputs.size() == 1 && !options.jobs && !options.format) {
        if (options.output.empty()) throw usageError("render needs -o OUTPUT");
        return renderOne(options, options.inputs[0]);
    }
    return renderMany(options);
}

void addRenderCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<RenderOptions>();
    RenderOptions& o = *options;
    auto* cmd = app.add_subcommand("render", "Render music to a video, a PNG frame or PNG frames");
    cmd->add_option("INPUT", o.inputs, "Audio file(s): WAV, FLAC, Ogg Vorbis, Opus, MP3")->required();
    cmd->add_option("-o,--output", o.output,
                    "OUTPUT: .mp4 (H.264 + AAC), .webm (VP9 + Opus), .mov (ProRes + PCM), "
                    ".y4m (YUV4MPEG2 yuv420p, no sound), "
                    ".png (one frame, see --at), "
                    "or a folder ending in / (numbered PNG frames); with several INPUTs, --jobs or --format a folder "
                    "of videos")
        ->required();
    cmd->add_option("--size", o.size,
                    std::string("Picture size WIDTHxHEIGHT or a name: ") + sizeNames() + " (default " +
                        defaults::kVideoSize + ", or the --for preset's)");
    addNumber(*cmd, limits::kFps, o.fps, "Frames a second");
    addSettingsOption(*cmd, o.settings);
    addPluginOption(*cmd, o.plugin);
    addNumber(*cmd, limits::kStart, o.start, "Start this many seconds into the track");
    addNumber(*cmd, limits::kDuration, o.duration, "Render this many seconds (default: to the end)");
    addNumber(*cmd, limits::kDecay, o.decay, "Brightness a pixel keeps from one frame to the next (0 clears to black)");
    addNumber(*cmd, limits::kAt, o.at, ".png: time of the frame in seconds (default: the middle)");
    addNumber(*cmd, limits::kJobs, o.jobs,
              "-o FOLDER: one video per track, this many at once (default 1); with one INPUT too", "-j");
    cmd->add_option("--format", o.format,
                    "-o FOLDER: one video per track, mp4 or webm (default mp4); with one INPUT too")
        ->check(CLI::IsMember({"mp4", "webm"}));
    cmd->add_flag("-q,--quiet", o.quiet, "Print nothing but errors");
    std::string presets;
    for (const SitePreset& p : sitePresets()) presets += std::string("\n  ") + p.name + ": " + p.help;
    cmd->add_option("--for", o.site, "Upload preset:" + presets)->group("Publishing");
    cmd->add_option("--codec", o.codec,
                    "Video codec: .mp4 takes " + codecsOf(OutputKind::Mp4) + " (default h264); .webm " +
                        codecsOf(OutputKind::Webm) + " (default vp9); .mov " + codecsOf(OutputKind::Mov) + ".\n" +
                        codecHelp())
        ->group("Publishing");
    addNumber(*cmd, limits::kCrf, o.crf, "Constant quality, lower is better (the codec's range, see --codec)")
        ->group("Publishing");
    cmd->add_option("--bitrate", o.bitrate,
                    "Video bits a second instead, e.g. 12M or 8000k, capped at that rate over 2 s (VBV)")
        ->group("Publishing");
    cmd->add_option("--encoder-preset", o.encoderPreset, "The encoder's speed preset (see --codec)")
        ->group("Publishing");
    cmd->add_option("--draw-size", o.drawSize,
                    "Draw the picture at this size (WIDTHxHEIGHT or a --size name, the output's shape) and scale it "
                    "to --size with a sharp filter; the --for presets draw outputs of 750 rows and more at 720 rows")
        ->group("Publishing");
    addNumber(*cmd, limits::kSeed, o.seed,
              "Seed of the plug-in's random draws, so that the same track, settings, size and seed give the same "
              "frames (default: the clock, as in a player)");
    addNumber(*cmd, limits::kLoudness, o.loudness,
              "Normalise the sound to this integrated loudness (EBU R128, LUFS; e.g. -14), true peaks at most "
              "-1 dBTP; the picture follows the original sound")
        ->group("Publishing");
    cmd->add_option("--background", o.background, "PNG or JPEG under the picture, scaled to cover the frame")
        ->group("Publishing");
    cmd->add_option("--title", o.title, "Title drawn over the picture (clear of vertical-video sites' buttons)")
        ->group("Publishing");
    cmd->add_option("--subtitle", o.subtitle, "Smaller line under the title")->group("Publishing");
    cmd->add_flag("--alpha", o.alpha,
                  "Transparent video for editing: .webm (VP9), .mov (ProRes 4444) or PNG; black is transparent, "
                  "alpha follows brightness")
        ->group("Publishing");
    cmd->callback([&action, options] { action = [options] { return runRender(*options); }; });
}

}  // namespace skelmir::host
