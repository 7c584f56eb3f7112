// A sample that is not a finite number (NaN, +inf, -inf; a float stream
// may send one) is silence to the gain and to the analysis: the result is
// the same as with a zero in its place. Before, one NaN left the auto-gain
// NaN for the rest of a session, and the picture dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/analysis/auto_gain.h"
#include "host/analysis/finite_samples.h"
#include "host/analysis/frame_analysis.h"

using namespace skelmir::host;

namespace {

constexpr int kRate = 48000;

// `frames` stereo frames of a 200 Hz sine, with `bad` at sample `at`.
std::vector<float> sine(std::int64_t frames, double amplitude, std::int64_t at, float bad) {
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * 200.0 * static_cast<double>(i / 2) / kRate));
    }
    samples[static_cast<std::size_t>(at)] = bad;
    return samples;
}

const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()};

TEST(NonFiniteSamples, AreSilenceToTheGain) {
    for (float bad : kBad) {
        // Three seconds in frames' blocks, the bad sample in the first.
        AutoGain withBad(kRate), withZero(kRate);
        std::vector<float> a = sine(3 * kRate, 0.02, 301, bad), b = sine(3 * kRate, 0.02, 301, 0.0f);
        for (std::size_t at = 0; at < a.size(); at += 1600) {
            withBad.apply(a.data() + at, 800);
            withZero.apply(b.data() + at, 800);
        }
        EXPECT_GT(withZero.gainDb(), 3.0);  // the quiet sine was lifted
        EXPECT_EQ(withBad.gainDb(), withZero.gainDb()) << bad;
        EXPECT_EQ(a, b) << bad << ": the samples that came out differ";
    }
}

TEST(NonFiniteSamples, AreSilenceToTheAnalysis) {
    FrameAnalysis analysis(kRate);
    const std::int64_t frames = 2 * analysis.reach() + 1;
    // At the frame's moment and at the edge of its reach: the waveform and
    // the spectrum read both.
    for (std::int64_t at : {frames, 2 * (frames / 2 - analysis.reach() + 1)}) {
        for (float bad : kBad) {
            const std::vector<float> a = sine(frames, 0.5, at, bad), b = sine(frames, 0.5, at, 0.0f);
            AudioFrame withBad{}, withZero{};
            analysis.analyse({a.data(), frames, frames / 2, 0}, withBad);
            analysis.analyse({b.data(), frames, frames / 2, 0}, withZero);
            EXPECT_GT(*std::max_element(withZero.spectrum[0], withZero.spectrum[0] + 256), 100) << "the sine shows";
            EXPECT_EQ(std::memcmp(&withBad, &withZero, sizeof withBad), 0) << bad << " at sample " << at;
        }
    }
}

TEST(NonFiniteSamples, AreCountedAsTheyAreSilenced) {
    std::vector<float> samples = {0.5f, kBad[0], -0.25f, kBad[1], kBad[2]};
    EXPECT_EQ(silenceNonFinite(samples.data(), static_cast<std::int64_t>(samples.size())), 3);
    EXPECT_EQ(samples, (std::vector<float>{0.5f, 0.0f, -0.25f, 0.0f, 0.0f}));
}

}  // namespace
