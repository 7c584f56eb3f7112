// `skelmir analyze`: what the plug-in will see of a track, band by band, and
// with --dump the exact AudioFrame of every frame.
#include <cstdio>
#include <iostream>
#include <memory>

#include "host/analysis/analysis_report.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/audio_feed.h"
#include "host/commands/command.h"
#include "host/commands/options.h"
#include "host/base/host_error.h"
#include "host/base/output_file.h"

namespace skelmir::host {

namespace {

struct AnalyzeOptions {
    std::string input;
    int fps = defaults::kFps;
    std::string dump;  // empty: no dump
};

int runAnalyze(const AnalyzeOptions& options) {
    checkRange(limits::kFps, options.fps);
    AudioDecoder decoder(options.input);
    noteInput(options.input);
    FrameClock clock =
        makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), 0.0, -1.0, options.input.c_str());
    std::unique_ptr<OutputFile> dump;
    if (!options.dump.empty()) dump = std::make_unique<OutputFile>(options.dump);

    AudioFeedAhead feed(decoder, clock);
    AnalysisReport report;
    AudioFrame frame;
    while (feed.next(frame)) {
        report.add(frame);
        if (dump) dump->write(&frame, sizeof frame);
    }
    if (dump) dump->commit();

    char head[300];
    const double seconds = static_cast<double>(decoder.frames()) / decoder.sampleRate();
    std::snprintf(head, sizeof head, "%s: %d Hz, %d channel%s, %d:%04.1f, %lld frames at %d fps\n",
                  options.input.c_str(), decoder.sampleRate(), decoder.sourceChannels(),
                  decoder.sourceChannels() == 1 ? "" : "s", static_cast<int>(seconds / 60),
                  seconds - 60 * static_cast<int>(seconds / 60), static_cast<long long>(report.frames()), options.fps);
    std::cout << head;
    report.print(std::cout);
    if (const std::string early = decoder.earlyEndWarning(); !early.empty()) {
        std::cout.flush();
        std::fprintf(stderr, "skelmir: warning: %s\n", early.c_str());
    }
    return 0;
}

}  // namespace

void addAnalyzeCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<AnalyzeOptions>();
    auto* cmd = app.add_subcommand("analyze", "Show what the plug-in will see of a track, band by band");
    cmd->add_option("INPUT", options->input, "Audio file")->required();
    addNumber(*cmd, limits::kFps, options->fps, "Frames a second");
    cmd->add_option("--dump", options->dump, "Write the AudioFrame records (1540 bytes each, one per frame)");
    cmd->callback([&action, options] { action = [options] { return runAnalyze(*options); }; });
}

}  // namespace skelmir::host
