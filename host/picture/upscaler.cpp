#include "host/picture/upscaler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/cpu_target.h"

namespace skelmir::host {

namespace {

constexpr int kTaps = AxisTaps::kTaps;
constexpr int kOne = 1 << AxisTaps::kWeightBits;
// Across: the intermediate keeps 7 bits below the sample's (255 << 7 fits
// in 16 bits, and every weight is positive, so no sum overshoots).
constexpr int kAcrossShift = AxisTaps::kWeightBits - 7;
constexpr int kDownShift = AxisTaps::kWeightBits + 7;

// e^-x for 0 <= x <= 8 from its series, with nothing but IEEE additions,
// multiplications and divisions, so that every build (the page's too)
// rounds the weights alike; the library's exp may differ in the last bit.
double expMinus(double x) {
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 60; ++n) {
        term = term * x / n;
        sum = sum + term;
    }
    return 1.0 / sum;
}

// The filter: a Gaussian of sigma half a source pixel.
double weightAt(double distance) { return expMinus(2.0 * distance * distance); }

int clampIndex(int i, int count) { return std::clamp(i, 0, count - 1); }

}  // namespace

AxisTaps axisTaps(int from, int to) {
    AxisTaps taps;
    taps.from = from;
    taps.first.resize(static_cast<std::size_t>(to));
    taps.weights.resize(static_cast<std::size_t>(to) * kTaps);
    // The source position of output sample i's centre is
    // ((2i + 1) from - to) / 2 to, kept as a whole quotient and remainder so
    // that samples a period apart get the very same weights.
    const std::int64_t twoTo = 2 * static_cast<std::int64_t>(to);
    for (int i = 0; i < to; ++i) {
        const std::int64_t at = (2 * static_cast<std::int64_t>(i) + 1) * from - to;
        const std::int64_t whole = at >= 0 ? at / twoTo : -((-at + twoTo - 1) / twoTo);
        const std::int64_t part = at - whole * twoTo;  // 0 <= part < twoTo
        const int first = static_cast<int>(whole) - 1;
        double w[kTaps], sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            sum += w[k] = weightAt(static_cast<double>(part + (1 - k) * twoTo) / static_cast<double>(twoTo));
        }
        int fixed[kTaps], total = 0, largest = 0;
        for (int k = 0; k < kTaps; ++k) {
            fixed[k] = static_cast<int>(std::floor(w[k] / sum * kOne + 0.5));
            total += fixed[k];
            if (fixed[k] > fixed[largest]) largest = k;
        }
        // The weights sum to exactly one, so a flat picture stays flat.
        fixed[largest] += kOne - total;
        taps.first[static_cast<std::size_t>(i)] = first;
        for (int k = 0; k < kTaps; ++k) {
            taps.weights[static_cast<std::size_t>(i) * kTaps + k] = static_cast<std::int16_t>(fixed[k]);
        }
    }
    return taps;
}

void scalePlaneReference(const std::uint8_t* from, int fromWidth, int fromHeight, std::ptrdiff_t fromStride,
                         std::uint8_t* to, int toWidth, int toHeight, std::ptrdiff_t toStride, int channels) {
    const AxisTaps columns = axisTaps(fromWidth, toWidth), rows = axisTaps(fromHeight, toHeight);
    for (int y = 0; y < toHeight; ++y) {
        for (int x = 0; x < toWidth; ++x) {
            for (int c = 0; c < channels; ++c) {
                std::uint8_t& out = to[y * toStride + x * channels + c];
                if (channels == 4 && c == 3) {
                    out = 0;
                    continue;
                }
                std::int64_t down = 0;
                for (int ky = 0; ky < kTaps; ++ky) {
                    const int sy = clampIndex(rows.first[static_cast<std::size_t>(y)] + ky, fromHeight);
                    int across = 0;
                    for (int kx = 0; kx < kTaps; ++kx) {
                        const int sx = clampIndex(columns.first[static_cast<std::size_t>(x)] + kx, fromWidth);
                        across += from[sy * fromStride + sx * channels + c] *
                                  columns.weights[static_cast<std::size_t>(x) * kTaps + kx];
                    }
                    const int kept = (across + (1 << (kAcrossShift - 1))) >> kAcrossShift;
                    down += static_cast<std::int64_t>(kept) * rows.weights[static_cast<std::size_t>(y) * kTaps + ky];
                }
                out = static_cast<std::uint8_t>(std::clamp<std::int64_t>((down + (1 << (kDownShift - 1))) >> kDownShift, 0, 255));
            }
        }
    }
}

PlaneScaler::PlaneScaler(int fromWidth, int fromHeight, int toWidth, int toHeight, int channels)
    : fromWidth_(fromWidth),
      fromHeight_(fromHeight),
      toWidth_(toWidth),
      toHeight_(toHeight),
      channels_(channels),
      columns_(axisTaps(fromWidth, toWidth)),
      rows_taps_(axisTaps(fromHeight, toHeight)),
      rows_(static_cast<std::size_t>(kTaps) * toWidth * channels) {
    // Output samples a period apart sit at the same place between source
    // samples: they share their weights, and their taps move `step_` source
    // samples on.
    const int common = std::gcd(fromWidth, toWidth);
    period_ = toWidth / common;
    step_ = fromWidth / common;
    for (int p = 0; p < std::min(period_, toWidth); ++p) {
        Phase phase;
        phase.first = p;
        // Its samples whose taps all lie inside the row.
        const int f = columns_.first[static_cast<std::size_t>(p)];
        const int samples = (toWidth - p + period_ - 1) / period_;
        phase.begin = f >= 0 ? 0 : (-f + step_ - 1) / step_;
        phase.end = std::min(samples, fromWidth - kTaps - f < 0 ? 0 : (fromWidth - kTaps - f) / step_ + 1);
        phase.begin = std::min(phase.begin, samples);
        phase.end = std::max(phase.end, phase.begin);
        phase.samples = samples;
        phases_.push_back(phase);
    }
    phaseRow_.resize(static_cast<std::size_t>((toWidth + period_ - 1) / period_ + 1) * channels);
}

namespace {

int rounded(int sum) { return (sum + (1 << (kAcrossShift - 1))) >> kAcrossShift; }

// Output sample x across, taps clamped to the row's ends.
void acrossClamped(const std::uint8_t* src, int width, int channels, const AxisTaps& taps, int x,
                   std::int16_t* out) {
    const std::int16_t* w = taps.weights.data() + static_cast<std::size_t>(x) * kTaps;
    const int f = taps.first[static_cast<std::size_t>(x)];
    for (int c = 0; c < channels; ++c) {
        int sum = 0;
        if (channels != 4 || c != 3) {
            for (int k = 0; k < kTaps; ++k) sum += src[clampIndex(f + k, width) * channels + c] * w[k];
        }
        out[x * channels + c] = static_cast<std::int16_t>(rounded(sum));
    }
}

// The samples of one phase (output samples p, p + P, p + 2P, ... share
// their weights, and their taps move M source samples at a time), from
// source sample f on, into a row of their own: a plain loop over
// neighbouring samples, which the compiler turns into vector code.
template <int C, int M>
SKELMIR_CLONES_AVX2 void acrossPhase(const std::uint8_t* __restrict src, int f, int count, const std::int16_t* w,
                                     int step, std::int16_t* __restrict out) {
    const int m = M > 0 ? M : step;
    const int w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    const std::uint8_t* s = src + f * C;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < C; ++c) {
            const std::uint8_t* t = s + i * m * C + c;
            // The host's pixels' top byte is no colour: it comes out 0.
            const int sum = C == 4 && c == 3 ? 0 : t[0] * w0 + t[C] * w1 + t[2 * C] * w2 + t[3 * C] * w3;
            out[i * C + c] = static_cast<std::int16_t>(rounded(sum));
        }
    }
}

// A phase row's samples to their places in the row across, `period`
// samples apart.
template <int C>
void dealOut(const std::int16_t* __restrict from, int count, int period, std::int16_t* __restrict to) {
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < C; ++c) to[static_cast<std::ptrdiff_t>(i) * period * C + c] = from[i * C + c];
    }
}

template <int C>
void acrossPhaseOf(int m, const std::uint8_t* src, int f, int count, const std::int16_t* w, std::int16_t* out) {
    switch (m) {
        case 1:
            return acrossPhase<C, 1>(src, f, count, w, 1, out);
        case 2:
            return acrossPhase<C, 2>(src, f, count, w, 2, out);
        case 3:
            return acrossPhase<C, 3>(src, f, count, w, 3, out);
        default:
            return acrossPhase<C, 0>(src, f, count, w, m, out);
    }
}

// One output row down from the kTaps rows across that it reads.
SKELMIR_CLONES_AVX2 void downRow(const std::int16_t* __restrict r0, const std::int16_t* __restrict r1,
                                 const std::int16_t* __restrict r2, const std::int16_t* __restrict r3,
                                 const std::int16_t* w, int count, std::uint8_t* __restrict out) {
    const int w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    for (int i = 0; i < count; ++i) {
        const int sum = r0[i] * w0 + r1[i] * w1 + r2[i] * w2 + r3[i] * w3;
        const int v = (sum + (1 << (kDownShift - 1))) >> kDownShift;
        out[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

}  // namespace

const std::int16_t* PlaneScaler::across(const std::uint8_t* from, std::ptrdiff_t fromStride, int row) {
    const int slot = row % kTaps;
    std::int16_t* out = rows_.data() + static_cast<std::size_t>(slot) * toWidth_ * channels_;
    if (cached_[slot] == row) return out;
    cached_[slot] = row;
    const std::uint8_t* src = from + row * fromStride;
    for (const Phase& phase : phases_) {
        // Each phase's inner run into the phase row, then dealt out to its
        // places; its ends, whose taps reach past the row, one by one.
        const int count = phase.end - phase.begin;
        if (count > 0) {
            const int x = phase.first + phase.begin * period_;
            const int f = columns_.first[static_cast<std::size_t>(x)];
            const std::int16_t* w = columns_.weights.data() + static_cast<std::size_t>(x) * kTaps;
            if (channels_ == 1) {
                acrossPhaseOf<1>(step_, src, f, count, w, phaseRow_.data());
                dealOut<1>(phaseRow_.data(), count, period_, out + x);
            } else {
                acrossPhaseOf<4>(step_, src, f, count, w, phaseRow_.data());
                dealOut<4>(phaseRow_.data(), count, period_, out + static_cast<std::size_t>(x) * 4);
            }
        }
        for (int i = 0; i < phase.begin; ++i) acrossClamped(src, fromWidth_, channels_, columns_, phase.first + i * period_, out);
        for (int i = phase.end; i < phase.samples; ++i) {
            acrossClamped(src, fromWidth_, channels_, columns_, phase.first + i * period_, out);
        }
    }
    return out;
}

void PlaneScaler::scale(const std::uint8_t* from, std::ptrdiff_t fromStride, std::uint8_t* to,
                        std::ptrdiff_t toStride) {
    std::fill(std::begin(cached_), std::end(cached_), -1);
    const int count = toWidth_ * channels_;
    for (int y = 0; y < toHeight_; ++y) {
        const int first = rows_taps_.first[static_cast<std::size_t>(y)];
        const std::int16_t* r[kTaps];
        for (int k = 0; k < kTaps; ++k) r[k] = across(from, fromStride, clampIndex(first + k, fromHeight_));
        std::uint8_t* out = to + y * toStride;
        downRow(r[0], r[1], r[2], r[3], rows_taps_.weights.data() + static_cast<std::size_t>(y) * kTaps, count, out);
    }
}

}  // namespace skelmir::host
