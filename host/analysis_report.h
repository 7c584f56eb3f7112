// `skelmir analyze`: what the plug-in will see of a track, band by band.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/plugin_abi.h"

namespace skelmir::host {

class AnalysisReport {
public:
    AnalysisReport();
    void add(const AudioFrame& frame);
    std::int64_t frames() const { return frames_; }
    void print(std::ostream& out) const;

private:
    std::int64_t frames_ = 0;
    std::int64_t strong_ = 0;
    // Per band: how many frames had each level 0..255.
    std::vector<std::vector<std::int64_t>> histograms_;
};

struct AnalyzeOptions {
    std::string input;
    int fps = 60;
    std::string dump;  // empty: no dump
};

int runAnalyze(const AnalyzeOptions& options);

}  // namespace skelmir::host
