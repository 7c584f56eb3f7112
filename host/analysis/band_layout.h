// The plug-in's view of a spectrum: which bins drive which drawing, and at
// what level. The bands close where ln(bin) first reaches the running
// threshold, with the plug-in's step of ln(255) / 12, so the layout is
// derived here the same way rather than copied as numbers.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "plugin/plugin_abi.h"

namespace skelmir::host {

struct Band {
    std::string name;  // "burst 0", "flare 1", "orbit 1 left", ...
    std::string bins;  // the bins it gathers, for people
};

struct BandLayout {
    // Fixed flares: [first, last] bins, both arrays summed.
    std::vector<std::array<int, 2>> fixedFlares;
    // Orbit pairs: [first, last] bins of each array. The first pair also
    // takes bins 54..63 of both arrays, carried over from the fixed walk.
    std::vector<std::array<int, 2>> orbitPairs;
    std::array<int, 2> carry{};  // the carried bins
};

const BandLayout& bandLayout();

// Every band of the analysis report, in report order: 8 bursts, the fixed
// flares, then left and right flare of each orbit pair.
std::vector<Band> reportBands();

// Levels (0..255, as the plug-in caps them) of the report bands for one
// frame, plus the burst sum.
struct FrameLevels {
    std::vector<int> levels;
    int burstSum = 0;
};
FrameLevels frameLevels(const AudioFrame& frame);

// A burst sum at or above this lifts the orbit: a strong beat.
constexpr int kStrongBeatSum = 1152;
// A level above this is drawn.
constexpr int kDrawThreshold = 10;

}  // namespace skelmir::host
