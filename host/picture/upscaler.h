// The plug-in's picture drawn at the size it was designed for and scaled up
// to a larger output, so that a 4K video keeps the proportions of its glows
// and dots. The filter is a soft Gaussian (sigma half a source pixel, four
// taps a side): it turns the plug-in's one-pixel dots and stepped disc rings
// into soft light, where sharper filters (Lanczos, bicubic) blow them up into
// blocks with ringing around them (docs/design.md, "Scaling up").
//
// Integer arithmetic throughout, so every build (and the page's WebAssembly)
// gives the same bits; scalePlaneReference is the plain definition the fast
// path is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skelmir::host {

// One tap table of an axis: output sample i is the weighted sum of source
// samples first[i] .. first[i] + kTaps - 1 (clamped to the edges), the
// weights summing to 1 << kWeightBits.
struct AxisTaps {
    static constexpr int kTaps = 4;
    static constexpr int kWeightBits = 14;
    std::vector<int> first;
    std::vector<std::int16_t> weights;  // kTaps per output sample
    int from = 0;                       // source samples on the axis
};
AxisTaps axisTaps(int from, int to);

// Scales planes of `channels` interleaved 8-bit samples (1: a plane of
// yuv420p; 4: the host's 0x..RRGGBB pixels, whose top byte comes out 0).
// Holds working rows, so one per thread.
class PlaneScaler {
public:
    PlaneScaler(int fromWidth, int fromHeight, int toWidth, int toHeight, int channels);

    int fromWidth() const { return fromWidth_; }
    int fromHeight() const { return fromHeight_; }
    int toWidth() const { return toWidth_; }
    int toHeight() const { return toHeight_; }

    // Strides in bytes between rows.
    void scale(const std::uint8_t* from, std::ptrdiff_t fromStride, std::uint8_t* to, std::ptrdiff_t toStride);

private:
    // Source row `row` scaled across into slot row % kTaps of rows_.
    const std::int16_t* across(const std::uint8_t* from, std::ptrdiff_t fromStride, int row);

    // Output samples p, p + period_, ... across, with their inner run
    // [begin, end) (counted in the phase) whose taps lie inside the row.
    struct Phase {
        int first, begin, end, samples;
    };

    int fromWidth_, fromHeight_, toWidth_, toHeight_, channels_;
    AxisTaps columns_, rows_taps_;
    int period_ = 1, step_ = 1;
    std::vector<Phase> phases_;
    std::vector<std::int16_t> phaseRow_;
    std::vector<std::int16_t> rows_;  // kTaps rows of toWidth * channels
    int cached_[AxisTaps::kTaps];     // which source row each slot holds
};

// The same result, computed sample by sample from the definition.
void scalePlaneReference(const std::uint8_t* from, int fromWidth, int fromHeight, std::ptrdiff_t fromStride,
                         std::uint8_t* to, int toWidth, int toHeight, std::ptrdiff_t toStride, int channels);

}  // namespace skelmir::host
