// `skelmir analyze`: what the plug-in will see of a track, band by band, and
// with --dump the exact AudioFrame of every frame.
#include <cstdio>
#include <iostream>
#include <memory>

#include "host/analysis/analysis_report.h"
#include "host/analysis/frame_analysis.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/commands/command.h"
#include "host/commands/option_table.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/file_feed.h"

namespace skelmir::host {

namespace {

struct AnalyzeOptions {
    std::string input;
    int fps = defaults::kFps;
    std::string dump;  // empty: no dump
};

OptionTable<AnalyzeOptions> analyzeTable() {
    using O = AnalyzeOptions;
    using namespace rows;
    return {
        text(&O::input, "INPUT", "Audio file").mustBeGiven(),
        number(&O::fps, limits::kFps, "Frames a second"),
        text(&O::dump, "--dump", "Write the AudioFrame records (1540 bytes each, one per frame)"),
    };
}

// Every frame's AudioFrame into the report, and the dump if asked for.
AnalysisReport analyseTrack(AudioDecoder& decoder, const FrameClock& clock, const std::string& dumpPath) {
    // Stays null without a path, and the loop and the commit below test it for that.
    std::unique_ptr<OutputFile> dump;
    if (!dumpPath.empty()) dump = std::make_unique<OutputFile>(dumpPath);
    FileFeed feed(decoder, clock);
    FrameAnalysis analysis(clock.sampleRate);
    AnalysisReport report;
    SoundWindow sound;
    // One frame serves the whole loop: analyse must fill it before the report and the dump read
    // it.
    AudioFrame frame;
    while (feed.next(sound)) {
        analysis.analyse(sound, frame);
        report.add(frame);
        // The record is the struct's bytes as they lie in memory, with nothing added between
        // frames here. At the 1540 bytes named in the --dump help, frame 10, counted from 0,
        // starts at byte 15400. A change to AudioFrame's size must reach that help text too.
        if (dump) dump->write(&frame, sizeof frame);
    }
    // An exception in the loop skips this line, so only a dump that holds every frame is
    // committed.
    if (dump) dump->commit();
    return report;
}

void printReport(const AudioDecoder& decoder, const AnalysisReport& report, int fps) {
    char head[300];
    const double seconds = static_cast<double>(decoder.frames()) / decoder.sampleRate();
    // Minutes are cut to a whole number and the rest is padded to four characters: 65.5 seconds
    // print as 1:05.5.
    std::snprintf(head, sizeof head, "%s: %d Hz, %d channel%s, %d:%04.1f, %lld frames at %d fps\n",
                  decoder.path().c_str(), decoder.sampleRate(), decoder.sourceChannels(),
                  decoder.sourceChannels() == 1 ? "" : "s", static_cast<int>(seconds / 60),
                  seconds - 60 * static_cast<int>(seconds / 60), static_cast<long long>(report.frames()), fps);
    std::cout << head;
    report.print(std::cout);
}

int runAnalyze(const AnalyzeOptions& options) {
    AudioDecoder decoder(options.input);
    // Comes before analyseTrack opens the dump, so that the input is known before there is an
    // output.
    noteInput(options.input);
    const FrameClock clock =
        makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), 0.0, -1.0, options.input.c_str());
    const AnalysisReport report = analyseTrack(decoder, clock, options.dump);
    printReport(decoder, report, options.fps);
    // Asked for only now, when the feed has run to its end. An empty string means there is nothing
    // to say, and a warning leaves the exit code at 0.
    for (const std::string& warning : {decoder.earlyEndWarning(), decoder.nonFiniteWarning()}) {
        if (warning.empty()) continue;
        // Pushes the report out of cout's buffer first, so that the warning comes after it.
        std::cout.flush();
        warn(warning);
    }
    return 0;
}

}  // namespace

// The options live in a shared_ptr because this function returns before the command line is read:
// the callback and then the action each hold a copy of the pointer. `action` is held by reference
// and must outlive the parsing.
void addAnalyzeCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<AnalyzeOptions>();
    auto* cmd = app.add_subcommand("analyze", "Show what the plug-in will see of a track, band by band");
    addOptions(*cmd, analyzeTable(), *options);
    cmd->callback([&action, options] { action = [options] { return runAnalyze(*options); }; });
}

}  // namespace skelmir::host
