/*
 * Collects one histogram of levels per report band and prints it as a table of percentages and
 * percentiles. add() takes its levels from frameLevels() while the constructor and print() take
 * their bands from reportBands(), so both must list the bands in the same order.
 */
#include "host/analysis/analysis_report.h"

#include <cstdio>

#include "host/analysis/band_layout.h"

namespace skelmir::host {

AnalysisReport::AnalysisReport() : histograms_(reportBands().size(), std::vector<std::int64_t>(256, 0)) {}

void AnalysisReport::add(const AudioFrame& frame) {
    FrameLevels levels = frameLevels(frame);
    for (std::size_t b = 0; b < levels.levels.size(); ++b) {
        // The level is used as an index without a check; frameLevels() caps it at 255, the last of
        // the 256 slots.
        ++histograms_[b][static_cast<std::size_t>(levels.levels[b])];
    }
    if (levels.burstSum >= kStrongBeatSum) ++strong_;
    ++frames_;
}

namespace {
// The smallest level that at least `share` of the frames reach or stay under.
int percentile(const std::vector<std::int64_t>& histogram, std::int64_t total, double share) {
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
    std::snprintf(line, sizeof line, "%-15s %-20s %7s %5s %5s %5s %7s\n", "band", "bins", "draws", "p10", "p50", "p90",
                  "at 255");
    out << line;
    // One stands in for zero frames, so the percentages come out as 0 rather than dividing by
    // zero.
    const double total = frames_ > 0 ? static_cast<double>(frames_) : 1.0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto& h = histograms_[b];
        std::int64_t drawn = 0;
        for (int level = kDrawThreshold + 1; level < 256; ++level) drawn += h[static_cast<std::size_t>(level)];
        std::snprintf(line, sizeof line, "%-15s %-20s %6.1f%% %5d %5d %5d %6.1f%%\n", bands[b].name.c_str(),
                      bands[b].bins.c_str(), 100.0 * drawn / total, percentile(h, frames_, 0.1),
                      percentile(h, frames_, 0.5), percentile(h, frames_, 0.9), 100.0 * h[255] / total);
        out << line;
    }
    std::snprintf(line, sizeof line, "strong beats (burst sum >= %d): %.1f%% of frames\n", kStrongBeatSum,
                  100.0 * strong_ / total);
    out << line;
}

}  // namespace skelmir::host
