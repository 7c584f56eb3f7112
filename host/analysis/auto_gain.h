// `skelmir live --auto-gain`: scales the captured samples before analysis so
// that music at a low system volume still draws. The gain is kTargetDb minus
// a reference level that adapts slowly to what comes in:
//   1. a short-term level: the mean square of both channels, smoothed with a
//      time constant of kShortSeconds, so single beats do not count alone;
//   2. the reference follows that level in dB, rising with a time constant
//      of kRiseSeconds when the sound gets louder (a raised volume never
//      pins the picture for long) and falling with kFallSeconds when it
//      gets quieter (a soft passage is not boosted to full);
//   3. the gain is never below 0 dB (loud music looks as it does in a
//      render) nor above kMaxGainDb, and the reference holds while a fast
//      level (time constant kGateSeconds) is below kGateDb, so silence
//      between tracks stays dark and does not wind the gain up.
#pragma once

#include <cstdint>

namespace skelmir::host {

class AutoGain {
public:
    static constexpr double kTargetDb = -14.0;  // dBFS RMS: typical music at full volume
    static constexpr double kMaxGainDb = 36.0;
    static constexpr double kGateDb = -60.0;
    static constexpr double kGateSeconds = 0.05;
    static constexpr double kShortSeconds = 0.4;
    static constexpr double kRiseSeconds = 0.5;
    static constexpr double kFallSeconds = 4.0;

    explicit AutoGain(int sampleRate);

    // Updates the reference from `frames` interleaved stereo frames, then
    // scales them in place by the gain; a sample that is not a finite
    // number is made silence first.
    void apply(float* stereo, std::int64_t frames);
    double gainDb() const;

private:
    double gateAlpha_, shortAlpha_, riseAlpha_, fallAlpha_;
    double fastMeanSquare_, meanSquare_;  // linear
    double referenceDb_;
};

}  // namespace skelmir::host
