/*
 * Derives the bin ranges of the drawn bands once, then uses them both to name the bands and to sum
 * a frame's levels. reportBands() and frameLevels() walk the layout in the same order, bursts,
 * flares, then left and right of each orbit pair, and callers match them by index, so a change to
 * one needs the same change in the other.
 */
#include "host/analysis/band_layout.h"

#include <algorithm>
#include <cmath>

namespace skelmir::host {

namespace {

// Each band closes at the first bin about 1.587 times above the bin that opened it. From 8 the
// first limit is about 12.7, so bin 13 closes 8-12; then follow 13-20, 21-33 and 34-53.
BandLayout computeLayout() {
    BandLayout layout;
    const double step = std::log(255.0) / 12.0;
    double threshold = std::log(8.0) + step;
    int open = 8;
    for (int i = 8; i <= 63; ++i) {
        double l = std::log(static_cast<double>(i));
        if (l >= threshold) {
            layout.fixedFlares.push_back({open, i - 1});
            threshold = l + step;
            open = i;
        }
    }
    // Bin 54 opened a band that the walk to 63 never closes, so its bins are kept for the first
    // orbit pair.
    layout.carry = {open, 63};
    open = 64;
    // The threshold is not reset at 64: it still stems from bin 54, at about 85.7, so the first
    // pair is 64-85. Then come 86-136 and 137-217; bins from 218 up close no pair and count in no
    // band.
    for (int i = 64; i <= 254; ++i) {
        double l = std::log(static_cast<double>(i));
        if (l >= threshold) {
            layout.orbitPairs.push_back({open, i - 1});
            threshold = l + step;
            open = i;
        }
    }
    return layout;
}

std::string range(int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

const BandLayout& bandLayout() {
    static const BandLayout layout = computeLayout();
    return layout;
}

std::vector<Band> reportBands() {
    const BandLayout& layout = bandLayout();
    std::vector<Band> bands;
    for (int i = 0; i < 8; ++i) bands.push_back({"burst " + std::to_string(i), range(i, i) + " L+R"});
    int n = 1;
    for (const auto& f : layout.fixedFlares) {
        bands.push_back({"flare " + std::to_string(n++), range(f[0], f[1]) + " L+R"});
    }
    n = 1;
    for (std::size_t p = 0; p < layout.orbitPairs.size(); ++p, ++n) {
        const auto& o = layout.orbitPairs[p];
        std::string extra = p == 0 ? " +" + range(layout.carry[0], layout.carry[1]) + " L+R" : "";
        bands.push_back({"orbit " + std::to_string(n) + " left", range(o[0], o[1]) + " L" + extra});
        bands.push_back({"orbit " + std::to_string(n) + " right", range(o[0], o[1]) + " R" + extra});
    }
    return bands;
}

FrameLevels frameLevels(const AudioFrame& frame) {
    const BandLayout& layout = bandLayout();
    const std::uint8_t* left = frame.spectrum[0];
    const std::uint8_t* right = frame.spectrum[1];
    FrameLevels out;
    for (int i = 0; i < 8; ++i) {
        // The bytes are added as ints, so 200 + 100 is capped at 255 instead of wrapping to 44.
        int level = std::min(255, left[i] + right[i]);
        out.levels.push_back(level);
        out.burstSum += level;
    }
    for (const auto& f : layout.fixedFlares) {
        int u = 0;
        for (int i = f[0]; i <= f[1]; ++i) u += left[i] + right[i];
        out.levels.push_back(std::min(255, u));
    }
    int carry = 0;
    for (int i = layout.carry[0]; i <= layout.carry[1]; ++i) carry += left[i] + right[i];
    for (std::size_t p = 0; p < layout.orbitPairs.size(); ++p) {
        const auto& o = layout.orbitPairs[p];
        // The carried bins of both channels go into both sides of the first pair, so they raise
        // left and right equally.
        int a = p == 0 ? carry : 0, b = a;
        for (int i = o[0]; i <= o[1]; ++i) {
            a += left[i];
            b += right[i];
        }
        out.levels.push_back(std::min(255, a));
        out.levels.push_back(std::min(255, b));
    }
    return out;
}

}  // namespace skelmir::host
