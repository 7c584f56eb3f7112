// What the plug-in will see of a track, band by band: for each band it
// draws from, how often it is lit and how loud it runs, and how often the
// beat is strong enough to lift the orbit.
#pragma once

#include <cstdint>
#include <ostream>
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

}  // namespace skelmir::host
