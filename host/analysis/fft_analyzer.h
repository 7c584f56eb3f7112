// Turns a window of one channel into the 256 spectrum bytes the plug-in
// reads.
//
// The mapping, per channel and per frame:
//   1. N samples centred on the frame's time, N the power of two nearest to
//      rate / 43 (1024 at 44.1 and 48 kHz);
//   2. a Hann window and FFT. Bin k of the spectrum is FFT bin k + 1, at
//      (k + 1) * rate / N Hz (about 43 Hz apart, 43 Hz to 11 kHz): the DC
//      term carries no music, and leaving it out gives the first burst the
//      kick drum. Magnitude |X| * 2 / sum(window), so a full-scale sine at
//      bin k's frequency reads 1.0 (0 dB) there;
//   3. level_k = 255 * (dB_k - floor_k) / range_k, clamped to 0..255 and
//      truncated, with o_k = log2(max(k, 8) / 8), the octaves above bin 8:
//        floor_k = kBassFloorDb (-46 dB)               for k < 8,
//        floor_k = kFloorDb (-43 dB) - 3.5 dB * o_k    for k >= 8,
//        range_k = 51 dB * (1 + 0.6 * o_k).
//      The eight bass bins each drive a burst of their own; a level of about
//      5 per dB puts typical bass at half scale and loud beats near the top
//      without pinning them. Above bin 8 the plug-in sums ever wider bands,
//      so the floor falls more gently than music does (6 to 12 dB an octave)
//      and each bin counts less the higher it lies: the upper bands light on
//      hats, cymbals and bright moments rather than on every frame.
//      Calibrated on real pop, electronic and orchestral tracks.
// Silence reads 0 in every bin.
#pragma once

#include <cstdint>
#include <vector>

namespace skelmir::host {

struct SpectrumMapping {
    static constexpr double kBassFloorDb = -46.0;
    static constexpr double kFloorDb = -43.0;
    static constexpr double kTiltDbPerOctave = 3.5;
    static constexpr double kRangeDb = 51.0;
    static constexpr double kRangeGrowthPerOctave = 0.6;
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
    std::vector<double> window_, floor_, db_, range_;
    double* in_ = nullptr;
    void* out_ = nullptr;
    void* plan_ = nullptr;
};

}  // namespace skelmir::host
