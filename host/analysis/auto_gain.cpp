#include "host/analysis/auto_gain.h"

#include <algorithm>
#include <cmath>

namespace skelmir::host {

namespace {

// The per-sample step of a one-pole smoother with time constant `seconds`.
double alphaFor(double seconds, int rate) { return 1.0 - std::exp(-1.0 / (seconds * rate)); }

double toDb(double meanSquare) { return 10.0 * std::log10(std::max(meanSquare, 1e-20)); }

}  // namespace

AutoGain::AutoGain(int sampleRate)
    : shortAlpha_(alphaFor(kShortSeconds, sampleRate)),
      riseAlpha_(alphaFor(kRiseSeconds, sampleRate)),
      fallAlpha_(alphaFor(kFallSeconds, sampleRate)),
      meanSquare_(std::pow(10.0, kTargetDb / 10.0)),
      referenceDb_(kTargetDb) {}

void AutoGain::apply(float* stereo, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames; ++i) {
        const double l = stereo[2 * i], r = stereo[2 * i + 1];
        meanSquare_ += ((l * l + r * r) * 0.5 - meanSquare_) * shortAlpha_;
        const double levelDb = toDb(meanSquare_);
        if (levelDb < kGateDb) continue;
        referenceDb_ += (levelDb - referenceDb_) * (levelDb > referenceDb_ ? riseAlpha_ : fallAlpha_);
    }
    const double gainDb = this->gainDb();
    if (gainDb == 0.0) return;
    const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (std::int64_t i = 0; i < frames * 2; ++i) stereo[i] *= gain;
}

double AutoGain::gainDb() const { return std::clamp(kTargetDb - referenceDb_, 0.0, kMaxGainDb); }

}  // namespace skelmir::host
