// --auto-gain: loud music passes untouched, quiet music is lifted towards
// the target over a few seconds, a louder sound pulls the gain down within
// about a second, and silence neither draws nor winds the gain up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/analysis/auto_gain.h"

using skelmir::host::AutoGain;

namespace {

constexpr int kRate = 48000;

// `seconds` of a stereo sine whose RMS is `db` dBFS, fed in 800-frame
// blocks (a frame's worth at 60 fps); returns the RMS in dB of the last
// block as it came out.
double feed(AutoGain& gain, double db, double seconds) {
    const double amplitude = std::pow(10.0, db / 20.0) * std::sqrt(2.0);
    std::vector<float> block(800 * 2);
    double outDb = -200.0;
    static std::int64_t t = 0;
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(seconds * kRate); n += 800) {
        for (int i = 0; i < 800; ++i, ++t) {
            block[2 * i] = block[2 * i + 1] = static_cast<float>(amplitude * std::sin(2 * M_PI * 100.0 * t / kRate));
        }
        gain.apply(block.data(), 800);
        double sum = 0;
        for (float s : block) sum += static_cast<double>(s) * s;
        outDb = 10.0 * std::log10(std::max(sum / static_cast<double>(block.size()), 1e-20));
    }
    return outDb;
}

TEST(AutoGain, LoudMusicPassesUntouched) {
    AutoGain gain(kRate);
    std::vector<float> block(1600);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(0.5 * std::sin(i * 0.01));
    for (int n = 0; n < 600; ++n) {
        std::vector<float> copy = block;
        gain.apply(copy.data(), 800);
        ASSERT_EQ(copy, block) << "block " << n;
    }
    EXPECT_EQ(gain.gainDb(), 0.0);
}

TEST(AutoGain, QuietMusicIsLiftedToTheTargetWithinTheLimit) {
    struct Case {
        double inDb;
        double outDb;  // after settling
    };
    // 20 dB below the target is lifted all the way; 50 dB below only by the
    // maximum gain.
    for (const Case& c : {Case{-34.0, AutoGain::kTargetDb}, Case{-20.0, AutoGain::kTargetDb},
                          Case{-50.0, -50.0 + AutoGain::kMaxGainDb}, Case{-8.0, -8.0}}) {
        AutoGain gain(kRate);
        const double out = feed(gain, c.inDb, 30.0);
        EXPECT_NEAR(out, c.outDb, 0.5) << c.inDb << " dB in";
    }
}

TEST(AutoGain, RisesSlowlyAndFallsQuickly) {
    AutoGain gain(kRate);
    // Quiet after loud: a few seconds to come up, not a few frames.
    feed(gain, -14.0, 2.0);
    feed(gain, -34.0, 0.5);
    const double early = gain.gainDb();
    feed(gain, -34.0, 9.5);
    const double settled = gain.gainDb();
    EXPECT_LT(early, 6.0);
    EXPECT_GT(settled, 17.0);
    // The volume raised again: most of the gain is gone within a second.
    feed(gain, -14.0, 1.0);
    EXPECT_LT(gain.gainDb(), settled / 4);
}

TEST(AutoGain, SilenceHoldsTheGainAndStaysSilent) {
    AutoGain gain(kRate);
    feed(gain, -30.0, 20.0);
    const double before = gain.gainDb();
    EXPECT_NEAR(before, 16.0, 0.5);
    std::vector<float> silence(800 * 2, 0.0f);
    for (int n = 0; n < 60 * 20; ++n) gain.apply(silence.data(), 800);
    EXPECT_EQ(silence, std::vector<float>(800 * 2, 0.0f));
    EXPECT_NEAR(gain.gainDb(), before, 1.0) << "the gain wound up in silence";
    // A noise floor at -70 dBFS is below the gate too.
    feed(gain, -70.0, 10.0);
    EXPECT_NEAR(gain.gainDb(), before, 1.0);
}

}  // namespace
