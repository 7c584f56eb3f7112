/*
 * Counts the levels of a track's frames in one histogram per band, then prints how often each band
 * draws, its percentiles and how often it reaches 255. runAnalyze sets a clock over the whole
 * track, pulls frames from the feed until it ends, and adds each to the report and, if asked, to a
 * dump. The histograms have a fixed size, so the report takes no more memory for a longer track.
 */
#include "host/analysis_report.h"

#include <cstdio>
#include <iostream>

#include "host/audio_decoder.h"
#include "host/audio_feed.h"
#include "host/band_layout.h"
#include "host/host_error.h"
#include "host/output_file.h"

namespace skelmir::host {

AnalysisReport::AnalysisReport()
    : histograms_(reportBands().size(), std::vector<std::int64_t>(256, 0)) {}

void AnalysisReport::add(const AudioFrame& frame) {
    FrameLevels levels = frameLevels(frame);
    for (std::size_t b = 0; b < levels.levels.size(); ++b) {
        // Levels index the histogram directly, so they must lie in 0..255, and frameLevels must
        // give its bands in the order of reportBands.
        ++histograms_[b][static_cast<std::size_t>(levels.levels[b])];
    }
    if (levels.burstSum >= kStrongBeatSum) ++strong_;
    ++frames_;
}

namespace {
// The smallest level that at least `share` of the frames reach or stay under.
int percentile(const std::vector<std::int64_t>& histogram, std::int64_t total, double share) {
    // With 10 frames, 4 at level 0 and 6 at level 100, a share of 0.5 wants 5: level 0 reaches 4,
    // level 100 reaches 10, so 100 is returned.
    const double wanted = share * static_cast<double>(total);
    std::int64_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (static_cast<double>(seen) >= wanted && seen > 0) return level;
    }
    return 255;
}
}  // namespace

void AnalysisReport::print(std::ostream& out) const {
    const auto bands = reportBands();
    char line[200];
    std::snprintf(line, sizeof line, "%-15s %-20s %7s %5s %5s %5s %7s\n", "band", "bins", "draws",
                  "p10", "p50", "p90", "at 255");
    out << line;
    // Dividing by 1 when there are no frames prints shares of 0.0% instead of NaN.
    const double total = frames_ > 0 ? static_cast<double>(frames_) : 1.0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto& h = histograms_[b];
        std::int64_t drawn = 0;
        // A level equal to kDrawThreshold does not count as drawn.
        for (int level = kDrawThreshold + 1; level < 256; ++level) drawn += h[static_cast<std::size_t>(level)];
        std::snprintf(line, sizeof line, "%-15s %-20s %6.1f%% %5d %5d %5d %6.1f%%\n",
                      bands[b].name.c_str(), bands[b].bins.c_str(), 100.0 * drawn / total,
                      percentile(h, frames_, 0.1), percentile(h, frames_, 0.5),
                      percentile(h, frames_, 0.9), 100.0 * h[255] / total);
        out << line;
    }
    std::snprintf(line, sizeof line, "strong beats (burst sum >= %d): %.1f%% of frames\n",
                  kStrongBeatSum, 100.0 * strong_ / total);
    out << line;
}

int runAnalyze(const AnalyzeOptions& options) {
    if (options.fps < 1 || options.fps > 1000) throw usageError("--fps must be 1 to 1000");
    AudioDecoder decoder(options.input);
    FrameClock clock = makeFrameClock(decoder.sampleRate(), options.fps, decoder.frames(), 0.0, -1.0,
                                      options.input.c_str());
    std::unique_ptr<OutputFile> dump;
    if (!options.dump.empty()) dump = std::make_unique<OutputFile>(options.dump);

    AudioFeedAhead feed(decoder, clock);
    AnalysisReport report;
    AudioFrame frame;
    while (feed.next(frame)) {
        report.add(frame);
        // The struct's bytes as they lie in memory, one frame after another with no header.
        if (dump) dump->write(&frame, sizeof frame);
    }
    // The dump takes its final name here; an exception earlier leaves it uncommitted, and its
    // temporary is removed.
    if (dump) dump->commit();

    char head[300];
    const double seconds = static_cast<double>(decoder.frames()) / decoder.sampleRate();
    // Minutes and padded seconds: 185.5 s prints as 3:05.5.
    std::snprintf(head, sizeof head, "%s: %d Hz, %d channel%s, %d:%04.1f, %lld frames at %d fps\n",
                  options.input.c_str(), decoder.sampleRate(), decoder.sourceChannels(),
                  decoder.sourceChannels() == 1 ? "" : "s", static_cast<int>(seconds / 60),
                  seconds - 60 * static_cast<int>(seconds / 60),
                  static_cast<long long>(report.frames()), options.fps);
    std::cout << head;
    report.print(std::cout);
    if (const std::string early = decoder.earlyEndWarning(); !early.empty()) {
        // Puts the report out before the warning on stderr where both go to one terminal.
        std::cout.flush();
        std::fprintf(stderr, "skelmir: warning: %s\n", early.c_str());
    }
    return 0;
}

}  // namespace skelmir::host
