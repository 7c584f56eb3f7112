/*
 * Carries out the render, shape, settings and demo commands. A single input is rendered in this
 * process: decoder, frame clock, plug-in session and sink are set up in that order, then a loop
 * takes one audio frame at a time, fades the last picture into a new buffer, lets the plug-in draw
 * on it and submits it. Several inputs go to child processes that run this same program with one
 * input each, so they end up in the same loop. The shape view draws one silent frame from a
 * changed copy of the settings, and the demo renders a song it has just written to a temporary
 * folder. Bad options and failures leave as exceptions; the returned int is the exit code.
 */
#include "host/render_job.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/audio_decoder.h"
#include "host/audio_feed.h"
#include "host/demo_song.h"
#include "host/host_error.h"
#include "host/ini_edit.h"
#include "host/output_file.h"
#include "host/plugin_session.h"
#include "host/png_writer.h"
#include "host/progress.h"
#include "host/settings_path.h"
#include "host/subprocess.h"
#include "host/video_sink.h"

namespace skelmir::host {

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last extension only: "a/song.tar.gz" gives "song.tar". A name whose only dot comes
// first, such as ".wav", is kept whole, so the result does not become empty.
std::string stem(const std::string& path) {
    std::string base = baseName(path);
    auto dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// readlink writes no terminating zero, so the string is built from the length it returns.
std::string selfExecutable() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw HostError("cannot find the skelmir program itself");
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError("settings file " + path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWholeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw HostError("cannot write " + path);
}

// One track into one output.
int renderOne(const RenderOptions& options, const std::string& input) {
    // These checks need only the options, so they run before the decoder, plug-in and sink are
    // opened.
    const OutputKind kind = outputKindOf(options.output);
    Size size = parseSize(options.size);
    if (options.fps < 1 || options.fps > 240) throw usageError("--fps must be 1 to 240");
    // Written as a negated "in range" test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(options.decay >= 0.0 && options.decay <= 1.0)) throw usageError("--decay must be 0 to 1");
    if (options.at >= 0 && kind != OutputKind::Png) throw usageError("--at only goes with a .png output");
    if (kind == OutputKind::Mp4 || kind == OutputKind::Webm || kind == OutputKind::Y4m) {
        // yuv420p halves the colour planes: both sides must be even.
        Size even{size.width + (size.width & 1), size.height + (size.height & 1)};
        // The low bit is 1 for odd sides only: 1279x721 becomes 1280x722. The upper limit of
        // parseSize, 8192, is even, so rounding up cannot go past it.
        if (even.width != size.width || even.height != size.height) {
            std::fprintf(stderr, "skelmir: note: %dx%d rounded up to %dx%d (%s video needs even sizes)\n",
                         size.width, size.height, even.width, even.height,
                         kind == OutputKind::Mp4 ? "H.264" : kind == OutputKind::Webm ? "VP9" : "yuv420p");
            size = even;
        }
    }

    AudioDecoder decoder(input);
    FrameClock clock = makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), options.start,
                                      options.duration, input.c_str());
    const double trackSeconds = static_cast<double>(decoder.frames()) / decoder.sampleRate();
    std::int64_t firstFrame = 0, lastFrame = clock.frameCount() - 1;
    // The clock made above still serves here, as it gives the middle of the chosen span when no
    // time was asked for. It is then replaced by one that starts at the run-up.
    if (kind == OutputKind::Png) {
        // One frame, after up to a second of the frames before it so the
        // trails and the spin look as they do in a video.
        double at = options.at >= 0 ? options.at : options.start + 0.5 * clock.sampleCount / clock.sampleRate;
        if (at >= trackSeconds) {
            char text[160];
            std::snprintf(text, sizeof text, "--at %.3f s lies past the end of %s (%.3f s long)", at,
                          input.c_str(), trackSeconds);
            throw usageError(text);
        }
        // At 10 s and 60 fps the run-up starts at 9 s and lastFrame is 60: frames 0 to 59 are only
        // drawn, and frame 60 is the picture. At 0.4 s the run-up starts at 0 and lastFrame is 24.
        double warm = std::max(0.0, at - 1.0);
        clock = makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), warm, -1.0, input.c_str());
        // The rounded index can land one past the end when the time is close to the end of the
        // track, hence the limit to the clock's last frame.
        lastFrame = std::min<std::int64_t>(std::llround((at - warm) * options.fps), clock.frameCount() - 1);
        firstFrame = lastFrame;
    }

    // Loaded before the sink is opened, so a missing plug-in or settings file stops the render
    // while there is no sink yet.
    PluginSession session(options.plugin);
    session.loadSettings(options.settings, options.quiet);

    VideoOutput output;
    output.kind = kind;
    output.path = options.output;
    output.width = size.width;
    output.height = size.height;
    output.fps = options.fps;
    output.audioPath = input;
    // Both times come from the clock, not from the options, so they describe the samples and whole
    // frames that are really used: 600 frames at 60 fps make 10 s.
    output.startSeconds = static_cast<double>(clock.startSample) / clock.sampleRate;
    output.durationSeconds = static_cast<double>(clock.frameCount()) / clock.fps;
    std::unique_ptr<FrameSink> sink = openSink(output);

    AudioFeedAhead feed(decoder, clock);
    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    // Each frame is drawn straight into the sink's buffer, faded from the
    // frame before; frames before `firstFrame` (a .png's run-up) alternate
    // between two buffers of our own.
    std::vector<std::uint32_t> runUp[2];
    // With firstFrame at 0 each frame goes to the sink, so the two buffers stay empty and are not
    // touched.
    if (firstFrame > 0) runUp[0].resize(count), runUp[1].resize(count);
    const std::uint32_t* previous = nullptr;  // black
    Progress progress(lastFrame + 1, !options.quiet && stderrIsTerminal() && kind != OutputKind::Png,
                      baseName(input));
    AudioFrame frame;
    // The index is tested first, so no audio is taken for a frame past the last one. The loop also
    // ends when the feed has nothing more to give.
    for (std::int64_t n = 0; n <= lastFrame && feed.next(frame); ++n) {
        // The low bit of n switches buffers, so `previous` and `pixels` never point at the same
        // run-up buffer.
        std::uint32_t* pixels = n >= firstFrame ? sink->nextFrame() : runUp[n & 1].data();
        // The fade fills the whole buffer from the previous picture and so has to come before the
        // plug-in draws on top. The other way round it would wipe out the new drawing.
        fadeFrame(previous, pixels, count, options.decay);
        session.render(pixels, size.width, size.height, size.width, frame);
        if (n >= firstFrame) sink->submit();
        // The next fade reads this buffer after it has been submitted. A sink must therefore leave
        // the pixels of the last submitted frame unchanged until the next frame has been drawn.
        previous = pixels;
        progress.update(n + 1);
    }
    // finish() comes before the closing message, so "wrote" is not printed if it throws.
    sink->finish();
    progress.finish();
    // Asked only after the loop, when the audio has been read. The warning is shown even with
    // --quiet, and the exit code stays 0.
    if (const std::string early = decoder.earlyEndWarning(); !early.empty()) {
        std::fprintf(stderr, "skelmir: warning: %s\n", early.c_str());
    }
    if (!options.quiet) std::fprintf(stderr, "skelmir: wrote %s\n", options.output.c_str());
    return 0;
}

// Several tracks into a folder, one process per track.
int renderMany(const RenderOptions& options) {
    if (options.jobs < 1 || options.jobs > 64) throw usageError("--jobs must be 1 to 64");
    if (options.format != "mp4" && options.format != "webm") throw usageError("--format must be mp4 or webm");
    if (options.output.empty()) throw usageError("several inputs need -o FOLDER");
    std::string folder = options.output;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Outputs are named by stem alone, so a/song.wav and b/song.flac would both become song.mp4 in
    // the folder. Each pair is compared once, before any child starts.
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (stem(options.inputs[i]) == stem(options.inputs[j])) {
                throw usageError(options.inputs[j] + " and " + options.inputs[i] + " would both be written to " +
                                 folder + "/" + stem(options.inputs[i]) + "." + options.format);
            }
        }
    }
    // A folder that exists already is fine. EEXIST is also what a plain file of that name gives,
    // so the stat below decides; it follows links, and a link to a folder passes.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        throw HostError("cannot create folder " + folder + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw usageError("with several inputs -o must name a folder, and " + folder + " is not one");
    }
    // The result is dropped: the call is here for its exception, so a bad size is reported once
    // and not by each child.
    parseSize(options.size);
    const std::string self = selfExecutable();
    // nextInput counts the tracks taken up and done those that ended or could not be started. Each
    // round of the outer loop fills the free places, then waits for one child. With three inputs
    // and two jobs, two start at once and the third when either ends.
    std::size_t nextInput = 0, done = 0;
    int failures = 0, running = 0;
    std::vector<std::pair<pid_t, std::string>> children;
    while (done < options.inputs.size()) {
        while (running < options.jobs && nextInput < options.inputs.size()) {
            const std::string& input = options.inputs[nextInput++];
            const std::string out = folder + "/" + stem(input) + "." + options.format;
            // Children get --quiet whatever the user chose, as the parent reports each track
            // itself in one line. An option added to RenderOptions reaches the children only if it
            // is added here as well.
            std::vector<std::string> argv = {self, "render", input, "-o", out, "--size", options.size,
                                             "--fps", std::to_string(options.fps), "--decay",
                                             std::to_string(options.decay), "--start",
                                             std::to_string(options.start), "--quiet"};
            // A negative duration means "to the end" and is left out, so the child falls back on
            // its own default. Empty settings and plug-in paths are treated alike.
            if (options.duration >= 0) argv.insert(argv.end(), {"--duration", std::to_string(options.duration)});
            if (!options.settings.empty()) argv.insert(argv.end(), {"--settings", options.settings});
            if (!options.plugin.empty()) argv.insert(argv.end(), {"--plugin", options.plugin});
            pid_t pid = spawnInherited(argv);
            // A track that cannot be started counts as both failed and done, or the outer loop's
            // count would never be complete. The loop then goes on with the next input.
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
        // Reached when the last starts all failed and no child is left; wait would have nothing to
        // wait for.
        if (running == 0) break;
        int status = 0;
        pid_t pid = wait(&status);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Once wait has returned it, the system may give this process id to another program, so it
        // must not stay registered.
        unregisterChild(pid);
        --running;
        ++done;
        for (const auto& [child, out] : children) {
            if (child != pid) continue;
            // A child ended by a signal has no exit code and counts as failed. A failure is
            // reported even with --quiet, and the other tracks carry on.
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) ++failures;
            if (!options.quiet || !ok) {
                std::fprintf(stderr, "skelmir: [%zu/%zu] %s %s\n", done, options.inputs.size(),
                             ok ? "wrote" : "FAILED", out.c_str());
            }
        }
    }
    return failures == 0 ? 0 : kExitFailure;
}

}  // namespace

Size parseSize(const std::string& text) {
    Size size;
    char x = 0;
    char rest = 0;
    long long w = 0, h = 0;
    // The fourth conversion catches trailing text: "1280x720" fills three fields, "1280x720p" four
    // and "1280x" two, and only three is accepted.
    if (std::sscanf(text.c_str(), "%lld%c%lld%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) {
        throw usageError("bad --size " + text + ": write it as WIDTHxHEIGHT, e.g. 1280x720");
    }
    // Checked while still long long, so the casts to int below cannot lose anything.
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) {
        throw usageError("bad --size " + text + ": each side must be " + std::to_string(kMinSide) + " to " +
                         std::to_string(kMaxSide) + " pixels");
    }
    size.width = static_cast<int>(w);
    size.height = static_cast<int>(h);
    return size;
}

// The number of inputs decides what -o means: a file for one input, a folder for several.
int runRender(const RenderOptions& options) {
    if (options.inputs.empty()) throw usageError("render needs an INPUT");
    if (options.inputs.size() == 1) {
        if (options.output.empty()) throw usageError("render needs -o OUTPUT");
        return renderOne(options, options.inputs[0]);
    }
    return renderMany(options);
}

void drawShape(const ShapeOptions& options, const Size& size, std::vector<std::uint32_t>& pixels) {
    if (!options.recipe.empty()) {
        if (options.recipe.size() > 9) throw usageError("bad --recipe " + options.recipe + ": at most nine digits");
        for (char c : options.recipe) {
            if (c < '1' || c > '9') throw usageError("bad --recipe " + options.recipe + ": digits 1 to 9 only");
        }
    }
    PluginSession session(options.plugin);
    std::string source = options.settings.empty() ? defaultSettingsPath() : options.settings;
    if (options.settings.empty() && !fileExists(source)) {
        // Failing to create the default file is only a warning, so the view works without a
        // writable settings folder. If the file is still missing, `text` stays empty and the copy
        // holds just the test keys. A missing file the user named is an error instead.
        try {
            makeParentFolders(source);
            session.writeDefaultSettings(source);
            std::fprintf(stderr, "skelmir: created %s with the default settings\n", source.c_str());
        } catch (const HostError& e) {
            std::fprintf(stderr, "skelmir: warning: %s; using the default settings\n", e.what());
        }
    }
    std::string text;
    if (fileExists(source)) {
        text = readWholeFile(source);
    } else if (!options.settings.empty()) {
        throw HostError("settings file " + source + ": not found (make one with: skelmir settings " + source + ")");
    }
    // The test view is switched on in a copy; the user's file stays as it is.
    const std::string section = session.plugin().name;
    text = setIniValue(text, section, "TESTMODE", "1");
    // Without a recipe the key is left alone, so the file's own TESTSET counts.
    if (!options.recipe.empty()) text = setIniValue(text, section, "TESTSET", options.recipe);
    TempDir temp;
    const std::string copy = temp.path() + "/shape.ini";
    writeWholeFile(copy, text);
    session.loadSettingsFile(copy);

    // assign overwrites old contents too, so a caller may pass the same vector again for each
    // redraw.
    pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0);
    AudioFrame silence{};
    session.render(pixels.data(), size.width, size.height, size.width, silence);
    // The test view always draws its horizontal axis across the middle row.
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(size.height / 2) * size.width;
    // Counts the pure red pixels of that row, leaving out the unused top byte. At 640 wide at
    // least 320 are needed, so up to half the row may have other colours.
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
    Size size = parseSize(options.size);
    // Comes before drawShape, so an unusable target is noticed before the plug-in is loaded.
    checkWritableFolder(options.output);
    std::vector<std::uint32_t> pixels;
    drawShape(options, size, pixels);
    writePng(options.output, pixels.data(), size.width, size.height, size.width);
    return 0;
}

// The existing file is checked before the plug-in is loaded, and without `force` it is left
// untouched.
int runSettings(const std::string& path, bool force, const std::string& plugin) {
    if (fileExists(path) && !force) {
        throw HostError("settings file " + path + " already exists (add --force to overwrite it)");
    }
    PluginSession session(plugin);
    session.writeDefaultSettings(path);
    std::fprintf(stderr, "skelmir: wrote %s\n", path.c_str());
    return 0;
}

int runDemo(const DemoOptions& options) {
    if (!options.wav.empty()) {
        writeDemoSong(options.wav);
        if (!options.quiet) std::fprintf(stderr, "skelmir: wrote %s\n", options.wav.c_str());
        return 0;
    }
    TempDir temp;
    const std::string wav = temp.path() + "/skelmir-demo.wav";
    // Set up before the song is written, so a partly written file is covered as well. It is
    // declared after `temp` and so destroyed before it; both live until runRender has returned, as
    // the song is its input.
    RemoveOnSignal removeWav(wav);
    writeDemoSong(wav);
    // Fields not set here keep the defaults of RenderOptions: 1280x720, 60 fps, the whole song.
    // The single input leads to renderOne.
    RenderOptions render;
    render.inputs = {wav};
    render.output = options.output;
    render.plugin = options.plugin;
    render.settings = options.settings;
    render.quiet = options.quiet;
    return runRender(render);
}

}  // namespace skelmir::host
