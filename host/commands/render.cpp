#include "host/commands/render.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "host/audio/audio_decoder.h"
#include "host/audio/audio_feed.h"
#include "host/commands/command.h"
#include "host/common/host_error.h"
#include "host/common/output_file.h"
#include "host/common/paths.h"
#include "host/common/progress.h"
#include "host/common/subprocess.h"
#include "host/session/plugin_session.h"
#include "host/video/video_sink.h"

namespace skelmir::host {

namespace {

// One track into one output.
int renderOne(const RenderOptions& options, const std::string& input) {
    const OutputKind kind = outputKindOf(options.output);
    Size size = parseSize(options.size);
    checkRange(limits::kFps, options.fps);
    checkRange(limits::kDecay, options.decay);
    checkRange(limits::kStart, options.start);
    if (options.duration) checkRange(limits::kDuration, *options.duration);
    if (options.at) checkRange(limits::kAt, *options.at);
    if (options.at && kind != OutputKind::Png) throw usageError("--at only goes with a .png output");
    if (kind == OutputKind::Mp4 || kind == OutputKind::Webm || kind == OutputKind::Y4m) {
        // yuv420p halves the colour planes: both sides must be even.
        Size even{size.width + (size.width & 1), size.height + (size.height & 1)};
        if (even.width != size.width || even.height != size.height) {
            std::fprintf(stderr, "skelmir: note: %dx%d rounded up to %dx%d (%s video needs even sizes)\n", size.width,
                         size.height, even.width, even.height,
                         kind == OutputKind::Mp4    ? "H.264"
                         : kind == OutputKind::Webm ? "VP9"
                                                    : "yuv420p");
            size = even;
        }
    }

    AudioDecoder decoder(input);
    noteInput(input);
    FrameClock clock = makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), options.start,
                                      options.duration.value_or(-1.0), input.c_str());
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

    PluginSession session(options.plugin);
    session.loadSettings(options.settings, options.quiet);

    VideoOutput output;
    output.kind = kind;
    output.path = options.output;
    output.width = size.width;
    output.height = size.height;
    output.fps = options.fps;
    output.audioPath = input;
    output.startSeconds = static_cast<double>(clock.startSample) / clock.sampleRate;
    output.durationSeconds = static_cast<double>(clock.frameCount()) / clock.fps;
    std::unique_ptr<FrameSink> sink = openSink(output);

    AudioFeedAhead feed(decoder, clock);
    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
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
        session.render(pixels, size.width, size.height, size.width, frame);
        if (n >= firstFrame) sink->submit();
        previous = pixels;
        progress.update(n + 1);
    }
    sink->finish();
    progress.finish();
    if (const std::string early = decoder.earlyEndWarning(); !early.empty()) {
        std::fprintf(stderr, "skelmir: warning: %s\n", early.c_str());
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
    parseSize(options.size);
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
                                             "--size=" + options.size,
                                             "--fps=" + std::to_string(options.fps),
                                             "--decay=" + exactText(options.decay),
                                             "--start=" + exactText(options.start),
                                             "--quiet"};
            if (options.duration) argv.push_back("--duration=" + exactText(*options.duration));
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
                    "OUTPUT: .mp4 (H.264 + AAC), .webm (VP9 + Opus), .y4m (YUV4MPEG2 yuv420p, no sound), "
                    ".png (one frame, see --at), "
                    "or a folder ending in / (numbered PNG frames); with several INPUTs, --jobs or --format a folder "
                    "of videos")
        ->required();
    cmd->add_option("--size", o.size, "Picture size WIDTHxHEIGHT")->capture_default_str();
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
    cmd->callback([&action, options] { action = [options] { return runRender(*options); }; });
}

}  // namespace skelmir::host
