/*
 * Renders a track to a video, a PNG or numbered PNGs, or hands the run on when it is to make a
 * folder of videos. For a single track, renderTrack plans the output, opens the track, plans the
 * frames, loads the plug-in, measures the loudness if asked, and then draws. The plan carries the
 * sizes, clock and frame count from step to step, and VideoOutput carries what the sink needs. The
 * order matters: the sink is opened from a finished VideoOutput, and the reports at the end read
 * what the drawing left behind.
 */
#include "host/commands/render.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/base/progress.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/commands/render_many.h"
#include "host/commands/render_plan.h"
#include "host/engine/frame_loop.h"
#include "host/outputs/caption_sink.h"
#include "host/outputs/overlay.h"
#include "host/outputs/rgb_frames.h"
#include "host/outputs/video_sink.h"
#include "host/session/plugin_session.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/file_feed.h"
#include "host/sources/loudness.h"

namespace skelmir::host {

namespace {

using O = RenderOptions;

// The rows marked notForEachTrack belong to the run as a whole, so forEachTrack leaves them out of
// the children's command lines: a child handed --jobs or --format would again make a folder of
// videos.
OptionTable<O> trackAndOutputRows() {
    using namespace rows;
    return {
        texts(&O::inputs, "INPUT", "Audio file(s): WAV, FLAC, Ogg Vorbis, Opus, MP3").mustBeGiven().notForEachTrack(),
        text(&O::output, "-o,--output",
             "OUTPUT: .mp4 (H.264 + AAC), .webm (VP9 + Opus), .mov (ProRes + PCM), .y4m (YUV4MPEG2 yuv420p, no "
             "sound), .png (one frame, see --at), or a folder ending in / (numbered PNG frames); with several INPUTs, "
             "--jobs or --format a folder of videos")
            .mustBeGiven()
            .notForEachTrack(),
        size(&O::size, "--size", "Picture size", std::string(defaults::kVideoSize) + ", or the --for preset's"),
        drawSize(&O::drawSize),
        number(&O::fps, limits::kFps, "Frames a second"),
        text(&O::settings, "--settings", kSettingsHelp),
        text(&O::plugin, "--plugin", kPluginHelp),
        number(&O::start, limits::kStart, "Start this many seconds into the track"),
        number(&O::duration, limits::kDuration, "Render this many seconds (default: to the end)"),
        number(&O::decay, limits::kDecay, kDecayHelp),
        number(&O::at, limits::kAt, ".png: time of the frame in seconds (default: the middle)")
            .onlyWith(kindsOf({OutputKind::Png}), "--at only goes with a .png output"),
        number(&O::jobs, limits::kJobs,
               "-o FOLDER: one video per track, this many at once (default 1); with one INPUT too", "-j")
            .notForEachTrack(),
        choice(&O::format, "--format", {"mp4", "webm"},
               "-o FOLDER: one video per track, mp4 or webm (default mp4); with one INPUT too")
            .notForEachTrack(),
        flag(&O::quiet, "-q,--quiet", "Print nothing but errors").notForEachTrack(),
        number(&O::seed, limits::kSeed,
               "Seed of the plug-in's random draws, so that the same track, settings, size and seed give the same "
               "frames (default: the clock, as in a player)"),
    };
}

OptionTable<O> publishingRows() {
    using namespace rows;
    const OutputKinds encoded = kindsOf({OutputKind::Mp4, OutputKind::Webm, OutputKind::Mov});
    const OutputKinds notY4m = kindsOf({OutputKind::Mp4, OutputKind::Webm, OutputKind::Mov, OutputKind::Png,
                                        OutputKind::PngSequence});
    // Both lists come from sitePresets(), so a preset added there shows up in the help text and
    // among the choices without a change here.
    std::string presets;
    std::vector<std::string> presetNames;
    for (const SitePreset& p : sitePresets()) {
        presets += std::string("\n  ") + p.name + ": " + p.help;
        presetNames.push_back(p.name);
    }
    OptionTable<O> table = {
        named(&O::site, "--for", presetNames, "Upload preset:" + presets),
        named(&O::codec, "--codec", codecNames(),
              "Video codec: .mp4 takes " + codecsOf(OutputKind::Mp4) + " (default h264); .webm " +
                  codecsOf(OutputKind::Webm) + " (default vp9); .mov " + codecsOf(OutputKind::Mov) + ".\n" +
                  codecHelp())
            .only(encoded),
        number(&O::crf, limits::kCrf, "Constant quality, lower is better (the codec's range, see --codec)")
            .only(encoded),
        typed(&O::bitrate, "--bitrate", "RATE",
              "Video bits a second instead of --crf, as a cap that holds over any 2 s, e.g. 12M or 8000k")
            .only(encoded),
        named(&O::encoderPreset, "--encoder-preset", encoderPresetNames(), "The encoder's speed preset (see --codec)")
            .only(encoded),
        number(&O::loudness, limits::kLoudness,
               "Normalise the sound to this integrated loudness (EBU R128, LUFS; e.g. -14), true peaks at most "
               "-1 dBTP; the picture follows the original sound")
            .only(encoded, ": it has no sound (write .mp4, .webm or .mov)"),
        text(&O::background, "--background", "PNG or JPEG under the picture, scaled to cover the frame"),
        text(&O::title, "--title", "Title drawn over the picture (clear of vertical-video sites' buttons)"),
        text(&O::subtitle, "--subtitle", "Smaller line under the title"),
        flag(&O::alpha, "--alpha",
             "Transparent video for editing: .webm (VP9), .mov (ProRes 4444) or PNG; black is transparent, alpha "
             "follows brightness")
            .only(notY4m, " (yuv420p has no alpha): write .webm, .mov or PNG"),
    };
    // Must come before --rgb-frames is added: hidden() works by an empty group, which this loop
    // would overwrite, and the option would appear in --help.
    for (OptionRow<O>& row : table) row.group = "Publishing";
    // For tests: every frame as drawn, before scaling or conversion.
    table.push_back(text(&O::rgbFrames, "--rgb-frames", "").hidden().notForEachTrack());
    return table;
}

// Every option of render, each declared once.
const OptionTable<O>& renderTable() {
    // Built on the first call and kept. The rows hold pointers to members, not values, so one
    // table can serve any RenderOptions. Its order is the order of registration, with the look
    // options between the track's and the publishing ones.
    static const OptionTable<O> table = [] {
        OptionTable<O> all = trackAndOutputRows();
        appendLookOptions(all, &O::looks);
        for (OptionRow<O>& row : publishingRows()) all.push_back(std::move(row));
        return all;
    }();
    return table;
}

// Path, sample rate and length are all that the planning of frames takes from the decoder.
TrackFacts factsOf(const AudioDecoder& decoder) {
    return {decoder.path(), decoder.sampleRate(), decoder.frames()};
}

// The plug-in loaded, its clock seeded, the design it starts with read.
struct Session {
    std::unique_ptr<PluginSession> plugin;
    ShowDesign start;
    // Kept because drawFrames needs it again when a show of designs gets its plug-ins.
    std::optional<std::uint32_t> seed;
};
Session startSession(const RenderOptions& options) {
    Session session;
    // The seed comes first because the plug-in is loaded with it, and the design last because
    // reading it needs the loaded plug-in.
    session.seed = pluginSeed(options.seed);
    session.plugin = std::make_unique<PluginSession>(options.plugin, session.seed);
    session.start = loadStartingDesign(*session.plugin, options.settings, options.looks);
    return session;
}

VideoOutput videoOutput(const RenderPlan& plan, const RenderOptions& options, const std::string& input) {
    VideoOutput output;
    output.kind = plan.kind;
    output.path = options.output;
    output.width = plan.size.width;
    output.height = plan.size.height;
    output.drawWidth = plan.draw.width;
    output.drawHeight = plan.draw.height;
    output.background = options.background;
    output.title = options.title;
    output.subtitle = options.subtitle;
    output.alpha = options.alpha;
    output.fps = options.fps;
    // The output gets the track's path and, below, the stretch of samples to use, rather than the
    // decoder that feeds the picture.
    output.audioPath = input;
    // Length follows from whole frames, not from samples: 150 frames at 60 a second are 2.5 s. The
    // cast keeps the fraction that a division of integers would drop.
    output.durationSeconds = static_cast<double>(plan.clock.frameCount()) / plan.clock.fps;
    output.encoding = plan.encoding;
    output.startSample = plan.clock.startSample;
    output.sampleCount = plan.clock.sampleCount;
    return output;
}

// The first pass: the sound measured, and the filters that normalise it.
void planLoudness(VideoOutput& output, double target, int sampleRate) {
    // 4410 samples at 44100 Hz are 0.1 s; without the cast the result would be 0.
    const double seconds = static_cast<double>(output.sampleCount) / sampleRate;
    if (seconds < kShortestMeasuredSeconds) {
        char text[200];
        std::snprintf(text, sizeof text,
                      ": %.3f s is too short to measure its loudness (EBU R128 needs at least %.0f ms); its "
                      "loudness is left as it is",
                      seconds, kShortestMeasuredSeconds * 1000);
        warn(output.audioPath + text);
        // Returning here, or for silence below, leaves audioFilters and loudnessAfter unset, so
        // the render goes on with the sound unchanged and reportAfter says nothing of loudness.
        return;
    }
    const Loudness before = measureLoudness(output.audioPath, output.startSample, output.sampleCount);
    // `measured` is tested first, since `integrated` means nothing without it. Silence is left
    // alone because bringing it up to a target would take an enormous gain.
    if (!before.measured || before.integrated < kSilentLoudness) {
        warn(output.audioPath + " is silent: its loudness is left as it is");
        return;
    }
    char text[200];
    std::snprintf(text, sizeof text, "normalising to %.1f LUFS, true peak at most %.1f dBTP", target,
                  kTruePeakCeiling);
    note("loudness of " + baseName(output.audioPath) + ": " + loudnessText(before) + "; " + text);
    output.audioFilters = normalisingFilters(before, target);
    // An empty result to be filled in later. Being shared, it stays the same object in any copy of
    // `output`, so reportAfter can read it here. It counts only if `measured` is set by then.
    output.loudnessAfter = std::make_shared<Loudness>();
}

// A render's pace is the encoder's; it stops after the planned frames, with
// a progress line on a terminal.
class RenderControl : public LoopControl {
public:
    RenderControl(std::int64_t frames, bool shown, const std::string& label)
        : frames_(frames), progress_(frames, shown, label) {}
    // With 3 frames planned it draws while drawn_ is 0, 1 or 2 and stops at 3; with none planned
    // it stops before the first.
    Step beforeFrame() override { return drawn_ < frames_ ? Step::Draw : Step::Stop; }
    // `drawn` is taken as the total so far, not as a step: it replaces drawn_ instead of adding to
    // it.
    void afterFrame(std::int64_t drawn) override {
        drawn_ = drawn;
        progress_.update(drawn);
    }
    void finish() { progress_.finish(); }

private:
    std::int64_t frames_;
    std::int64_t drawn_ = 0;
    Progress progress_;
};

// The second pass: every frame drawn and handed to the output, by one
// design or a show of them.
void drawFrames(AudioDecoder& decoder, const RenderPlan& plan, Session& session, FrameSink& sink,
                const RenderOptions& options) {
    FileFeed feed(decoder, plan.clock);
    // Declared in the order they depend on each other, so that they are destroyed the other way
    // round: the engine before the show it draws, and the show before its plug-ins. The first two
    // stay null when there is a single design.
    std::unique_ptr<ShowPlugins> plugins;
    std::unique_ptr<DesignShow> show;
    std::unique_ptr<FrameEngine> engine;
    // A show needs two plug-ins, a and b, to go from design to design. A single design is drawn
    // straight from the session's own plug-in.
    if (changesDesign(options.looks)) {
        plugins = std::make_unique<ShowPlugins>(*session.plugin, session.seed);
        show = std::make_unique<DesignShow>(
            showSetup(options.looks, session.start, false, plan.clock.fps, options.decay, options.seed), plugins->a(),
            plugins->b());
        engine = std::make_unique<FrameEngine>(*show, plan.clock.sampleRate, plan.draw);
    } else {
        // The command line wins over the design, and the design over the built-in default: with
        // --decay 0.5 and a design of 0.9 the result is 0.5, and without the option 0.9.
        const double decay = options.decay.value_or(session.start.decay.value_or(defaults::kDecay));
        engine = std::make_unique<FrameEngine>(session.plugin->plugin(), plan.clock.sampleRate, plan.draw, decay);
    }
    CaptionSink captions(sink, plan.draw, plan.clock.fps);
    // Frames as drawn, before the names go on.
    std::unique_ptr<RgbFramesSink> copy;
    if (!options.rgbFrames.empty()) {
        // Sits in front of `captions` and passes frames on to it, so the copy and the output are
        // fed by the same single drawing.
        copy = std::make_unique<RgbFramesSink>(captions, options.rgbFrames, engine->framePixels());
    }
    // A show puts up a name at each change of design. A single design never changes, so its name
    // is put up once, before the first frame.
    if (show && options.looks.showNames) {
        show->onChange([&](const ShowDesign& d) { captions.show(d.name, defaults::kNameSeconds); });
    } else if (options.looks.showNames) {
        captions.show(session.start.name, defaults::kNameSeconds);
    }
    // The outermost sink, the one the loop writes to; it passes frames to the copy if there is
    // one, else to the captions. The cast gives both branches of the conditional a common type,
    // without which it would not compile.
    RunUpSink frames(copy ? static_cast<FrameSink&>(*copy) : captions, plan.firstFrame, engine->framePixels());
    // No progress line with --quiet, when stderr is not a terminal, or for a single PNG. The count
    // of frames still ends the loop when the line is hidden.
    RenderControl control(plan.frames, !quiet() && stderrIsTerminal() && plan.kind != OutputKind::Png,
                          baseName(decoder.path()));
    runFrameLoop(feed, *engine, frames, control);
    control.finish();
}

void reportAfter(const AudioDecoder& decoder, const VideoOutput& output, const RenderOptions& options) {
    // Asked after the drawing, when the decoder has been read as far as the render needed.
    if (const std::string early = decoder.earlyEndWarning(); !early.empty()) warn(early);
    if (const std::string bad = decoder.nonFiniteWarning(); !bad.empty()) warn(bad);
    // Null unless planLoudness set up the normalising, which also means that options.loudness
    // holds a value and can be dereferenced below.
    if (output.loudnessAfter && output.loudnessAfter->measured) {
        const Loudness& after = *output.loudnessAfter;
        note("loudness after: " + loudnessText(after));
        // Half a unit either way counts as reached: for a target of -14, -14.3 passes in silence,
        // while -15.2 is off by 1.2 and gives the warning.
        if (std::fabs(after.integrated - *options.loudness) > 0.5) {
            char text[240];
            std::snprintf(text, sizeof text, "%s reached %.1f LUFS, not %.1f: its peaks allow no more under %.1f dBTP",
                          options.output.c_str(), after.integrated, *options.loudness, kTruePeakCeiling);
            warn(text);
        }
    }
    note("wrote " + options.output);
}

// The background is an input like the track: refused as it is, and never
// an output of the run.
void noteBackground(const RenderOptions& options) {
    if (options.background.empty()) return;
    // Checked before it is noted, so a file that is refused never gets on the list of inputs.
    checkBackgroundFile(options.background);
    noteInput(options.background);
}

// One track into one output.
int renderTrack(const RenderOptions& options, const GivenOptions* given) {
    // runRender calls this only with exactly one input, so the index is valid.
    const std::string& input = options.inputs[0];
    const OutputKind kind = outputKindOf(options.output);
    // Comes before any file is opened, so an option that does not suit the output is refused at
    // once. `given` is null when the caller has no parsed options to check.
    if (given != nullptr) given->checkGoesWith(kind);
    // Planning has two steps: this one needs only the options and the kind of output, while
    // planFrames needs the track's sample rate and length and so waits for the decoder.
    RenderPlan plan = planOutput(options, kind);
    AudioDecoder decoder(input);
    noteInput(input);
    noteBackground(options);
    planFrames(plan, options, factsOf(decoder));
    for (const std::string& text : plan.notes) note(text);
    // Loaded only after the planning, so that a plan that is refused never costs loading the
    // plug-in.
    Session session = startSession(options);
    VideoOutput output = videoOutput(plan, options, input);
    checkStreamable(output.path, output.kind);  // before the loudness pass
    // Has to run before openSink, which must be given an `output` that already holds the filters.
    if (plan.measureLoudness) planLoudness(output, *options.loudness, plan.clock.sampleRate);
    const std::unique_ptr<FrameSink> sink = openSink(output);
    drawFrames(decoder, plan, session, *sink, options);
    reportAfter(decoder, output, options);
    return 0;
}

}  // namespace

int runRender(const RenderOptions& options, const GivenOptions* given) {
    if (options.inputs.empty()) throw usageError("render needs an INPUT");
    // --jobs or --format make a folder of videos whatever the number of
    // inputs: a glob that matches one track must not give PNG frames.
    if (options.inputs.size() == 1 && !options.jobs && !options.format) {
        // Checked for this path alone; for a folder of videos `output` goes to renderEachTrack as
        // it stands.
        if (options.output.empty()) throw usageError("render needs -o OUTPUT");
        return renderTrack(options, given);
    }
    return renderEachTrack(options, given);
}

void addRenderCommand(CLI::App& app, Action& action) {
    // The parser writes into this object through references, and both closures below hold a share
    // of it, so it outlives this function.
    auto options = std::make_shared<RenderOptions>();
    auto* cmd = app.add_subcommand("render", "Render music to a video, a PNG frame or PNG frames");
    std::shared_ptr<GivenOptions> given = addOptions(*cmd, renderTable(), *options);
    relateLookOptions(*given);
    // Parsing only stores the action, which main runs afterwards. The action holds `given` as a
    // shared pointer, so the raw pointer passed to runRender stays valid for the whole render.
    cmd->callback([&action, options, given] { action = [options, given] { return runRender(*options, given.get()); }; });
}

}  // namespace skelmir::host
