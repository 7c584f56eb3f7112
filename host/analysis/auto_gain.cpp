/*
 * Measures loudness sample by sample, then scales the whole block by a single gain. The smoothed
 * levels and the reference carry over between calls, so blocks must arrive in stream order. The
 * gain is taken after the block has been measured, so a block's own sound already counts in it.
 */
#include "host/analysis/auto_gain.h"

#include <algorithm>
#include <cmath>

#include "host/analysis/finite_samples.h"

namespace skelmir::host {

namespace {

// The per-sample step of a one-pole smoother with time constant `seconds`.
double alphaFor(double seconds, int rate) { return 1.0 - std::exp(-1.0 / (seconds * rate)); }

// The floor keeps log10 away from zero; digital silence reads as -200 dB.
double toDb(double meanSquare) { return 10.0 * std::log10(std::max(meanSquare, 1e-20)); }

}  // namespace

// Starting the levels and the reference at the target makes the first gain 0 dB.
AutoGain::AutoGain(int sampleRate)
    : gateAlpha_(alphaFor(kGateSeconds, sampleRate)),
      shortAlpha_(alphaFor(kShortSeconds, sampleRate)),
      riseAlpha_(alphaFor(kRiseSeconds, sampleRate)),
      fallAlpha_(alphaFor(kFallSeconds, sampleRate)),
      fastMeanSquare_(std::pow(10.0, kTargetDb / 10.0)),
      meanSquare_(fastMeanSquare_),
      referenceDb_(kTargetDb) {}

void AutoGain::apply(float* stereo, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames; ++i) {
        // A NaN would stay in the level, and the gain, for good.
        stereo[2 * i] = finiteOrSilence(stereo[2 * i]);
        stereo[2 * i + 1] = finiteOrSilence(stereo[2 * i + 1]);
        const double l = stereo[2 * i], r = stereo[2 * i + 1];
        const double square = (l * l + r * r) * 0.5;
        fastMeanSquare_ += (square - fastMeanSquare_) * gateAlpha_;
        meanSquare_ += (square - meanSquare_) * shortAlpha_;
        // Below the gate only the reference is held; both mean squares go on following the sound.
        if (toDb(fastMeanSquare_) < kGateDb) continue;
        const double levelDb = toDb(meanSquare_);
        referenceDb_ += (levelDb - referenceDb_) * (levelDb > referenceDb_ ? riseAlpha_ : fallAlpha_);
    }
    const double gainDb = this->gainDb();
    if (gainDb == 0.0) return;
    const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (std::int64_t i = 0; i < frames * 2; ++i) stereo[i] *= gain;
}

// A reference of -34 dB gives 20 dB, a factor of 10. At -60 dB the wanted 46 is cut to 36, and at
// -6 dB the result is 0.
double AutoGain::gainDb() const { return std::clamp(kTargetDb - referenceDb_, 0.0, kMaxGainDb); }

}  // namespace skelmir::host
