// Turns a window of one channel into the 256 spectrum bytes the plug-in
// reads.
//
// The mapping, per channel and per frame:
//   1. N samples centred on the frame's time, N the power of two nearest to
//      rate / 43 (1024 at 44.1 and 48 kHz), so bin k lies at k * rate / N Hz
//      (about 43 Hz apart), and the 256 bins span 0 to about 11 kHz;
//   2. a Hann window, FFT, magnitude |X_k| * 2 / sum(window), so a full-scale
//      sine at bin k's frequency reads 1.0 (0 dB) there;
//   3. level_k = 255 * (dB_k - floor_k) / kRangeDb, clamped to 0..255 and
//      truncated, where floor_k = kFloorDb + kTiltDbPerOctave * log2(k + 1):
//      the floor rises with frequency because the plug-in sums the upper bins
//      over ever wider bands, and music carries less there per bin anyway.
// Silence reads 0 in every bin.
#pragma once

#include <cstdint>
#include <vector>

namespace skelmir::host {

struct SpectrumMapping {
    static constexpr double kFloorDb = -60.0;
    static constexpr double kTiltDbPerOctave = 2.0;
    static constexpr double kRangeDb = 48.0;
};

class SpectrumAnalyzer {
public:
    explicit SpectrumAnalyzer(int sampleRate);
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    int windowSize() const { return size_; }
    // Frequency of bin k in Hz.
    double binFrequency(int k) const;
    // samples[i * stride] for i in 0..windowSize()-1; writes out[0..255].
    void analyze(const float* samples, int stride, std::uint8_t out[256]);
    // Magnitude in dB of bin k from the last analyze (for calibration tools).
    double lastDb(int k) const { return db_[static_cast<std::size_t>(k)]; }

    static int windowSizeFor(int sampleRate);

private:
    int size_;
    int sampleRate_;
    double norm_;
    std::vector<double> window_, floor_, db_;
    double* in_ = nullptr;
    void* out_ = nullptr;
    void* plan_ = nullptr;
};

}  // namespace skelmir::host
