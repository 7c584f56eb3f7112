/*
 * Turns a window of samples into 256 level bytes through a windowed FFT and a floor and range in
 * dB for each bin. The constructor computes the tables and the FFTW plan once, so that analyze()
 * only multiplies, transforms and maps. The plan is bound to the object's own buffers, which
 * analyze() overwrites, so one analyzer must not be used by two threads at once.
 */
#include "host/analysis/fft_analyzer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace skelmir::host {

namespace {
// FFTW's planner is not thread-safe; execution is.
std::mutex plannerMutex;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// Doubles from 256 for as long as that comes closer to rate / 43, up to 65536. 44100 Hz wants
// about 1025.6 and gets 1024; 8000 Hz wants about 186 and stays at 256.
int SpectrumAnalyzer::windowSizeFor(int sampleRate) {
    const double wanted = sampleRate / 43.0;
    int size = 256;
    while (size * 2 <= 65536 && std::fabs(size * 2 - wanted) < std::fabs(size - wanted)) size *= 2;
    return size;
}

SpectrumAnalyzer::SpectrumAnalyzer(int sampleRate) : size_(windowSizeFor(sampleRate)), sampleRate_(sampleRate) {
    window_.resize(static_cast<std::size_t>(size_));
    double sum = 0.0;
    for (int i = 0; i < size_; ++i) {
        window_[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / size_);
        sum += window_[static_cast<std::size_t>(i)];
    }
    // A real sine puts half its amplitude in its positive bin, multiplied by the window's sum.
    // Dividing by half that sum makes a full-scale sine on a bin's centre read 1.0, or 0 dB.
    norm_ = 2.0 / sum;
    floor_.resize(256);
    db_.assign(256, -300.0);
    range_.resize(256);
    for (int k = 0; k < 256; ++k) {
        // Zero up to index 8, then one for each doubling: index 16 has its floor one tilt step
        // lower and its range one growth step wider.
        const double octavesAbove8 = std::log2(std::max(k, 8) / 8.0);
        floor_[static_cast<std::size_t>(k)] =
            k < 8 ? SpectrumMapping::kBassFloorDb
                  : SpectrumMapping::kFloorDb - SpectrumMapping::kTiltDbPerOctave * octavesAbove8;
        range_[static_cast<std::size_t>(k)] =
            SpectrumMapping::kRangeDb * (1.0 + SpectrumMapping::kRangeGrowthPerOctave * octavesAbove8);
    }
    std::lock_guard<std::mutex> lock(plannerMutex);
    in_ = fftw_alloc_real(static_cast<std::size_t>(size_));
    auto* out = fftw_alloc_complex(static_cast<std::size_t>(size_ / 2 + 1));
    out_ = out;
    plan_ = fftw_plan_dft_r2c_1d(size_, in_, out, FFTW_ESTIMATE);
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
    // Destroying a plan touches the planner's shared state as well, so it takes the same lock.
    std::lock_guard<std::mutex> lock(plannerMutex);
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(in_);
    fftw_free(out_);
}

// Index k is FFT bin k + 1, since the constant part is skipped. At 44100 Hz with 1024 samples
// index 0 is about 43 Hz and index 255 is 11025 Hz.
double SpectrumAnalyzer::binFrequency(int k) const { return static_cast<double>(k + 1) * sampleRate_ / size_; }

void SpectrumAnalyzer::analyze(const float* samples, int stride, std::uint8_t out[256]) {
    for (int i = 0; i < size_; ++i) {
        in_[i] = samples[static_cast<std::ptrdiff_t>(i) * stride] * window_[static_cast<std::size_t>(i)];
    }
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* spectrum = static_cast<const fftw_complex*>(out_);
    const int bins = size_ / 2 + 1;
    for (int k = 0; k < 256; ++k) {
        auto kk = static_cast<std::size_t>(k);
        // Only a 256-sample window runs out of bins: it has 129, so indices from 128 up are
        // silent.
        if (k + 1 >= bins) {
            db_[kk] = -300.0;
            out[k] = 0;
            continue;
        }
        const double re = spectrum[k + 1][0], im = spectrum[k + 1][1];
        const double magnitude = std::sqrt(re * re + im * im) * norm_;
        const double db = magnitude > 1e-15 ? 20.0 * std::log10(magnitude) : -300.0;
        db_[kk] = db;
        // A bin at its floor gives 0 and one a full range above it gives 255. The clamps must come
        // before the cast, which drops the fraction and could not hold values outside a byte.
        double level = 255.0 * (db - floor_[kk]) / range_[kk];
        if (level < 0.0) level = 0.0;
        if (level > 255.0) level = 255.0;
        out[k] = static_cast<std::uint8_t>(level);
    }
}

}  // namespace skelmir::host
