// The analyser: what the plug-in is fed for known sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/analysis/band_layout.h"
#include "host/analysis/fft_analyzer.h"
#include "host/analysis/frame_analysis.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/file_feed.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

// A track's frames as a render analyses them.
struct AnalysedFeed {
    AnalysedFeed(AudioDecoder& decoder, const FrameClock& clock) : feed(decoder, clock), analysis(clock.sampleRate) {}
    bool next(AudioFrame& frame) {
        SoundWindow sound;
        if (!feed.next(sound)) return false;
        analysis.analyse(sound, frame);
        return true;
    }
    FileFeed feed;
    FrameAnalysis analysis;
};

struct SineCase {
    int rate;
    int bin;
};

class SinePeaks : public ::testing::TestWithParam<SineCase> {};

TEST_P(SinePeaks, AtItsBin) {
    const auto [rate, bin] = GetParam();
    SpectrumAnalyzer analyzer(rate);
    const int n = analyzer.windowSize();
    const double hz = analyzer.binFrequency(bin);
    std::vector<float> samples(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate));
    std::uint8_t out[256];
    analyzer.analyze(samples.data(), 1, out);
    const int peak = static_cast<int>(std::max_element(out, out + 256) - out);
    EXPECT_EQ(peak, bin);
    // A sine of amplitude 0.5 reads -6.02 dB at its bin, mapped as documented.
    const double octaves = std::log2(std::max(bin, 8) / 8.0);
    const double floorDb = bin < 8 ? SpectrumMapping::kBassFloorDb
                                   : SpectrumMapping::kFloorDb - SpectrumMapping::kTiltDbPerOctave * octaves;
    const double range = SpectrumMapping::kRangeDb * (1.0 + SpectrumMapping::kRangeGrowthPerOctave * octaves);
    EXPECT_NEAR(out[bin], 255.0 * (20 * std::log10(0.5) - floorDb) / range, 1.0);
    // Far from the peak the Hann window leaves nothing.
    for (int k = 0; k < 256; ++k) {
        if (std::abs(k - bin) > 3) {
            EXPECT_EQ(out[k], 0) << "bin " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bins, SinePeaks,
                         ::testing::Values(SineCase{44100, 0}, SineCase{44100, 1}, SineCase{44100, 5},
                                           SineCase{44100, 40}, SineCase{44100, 130}, SineCase{44100, 250},
                                           SineCase{48000, 60}, SineCase{22050, 100}, SineCase{96000, 7}));

TEST(SpectrumAnalyzer, SilenceGivesZeros) {
    SpectrumAnalyzer analyzer(44100);
    std::vector<float> silence(static_cast<std::size_t>(analyzer.windowSize()), 0.0f);
    std::uint8_t out[256];
    std::fill(out, out + 256, 7);
    analyzer.analyze(silence.data(), 1, out);
    EXPECT_TRUE(std::all_of(out, out + 256, [](std::uint8_t v) { return v == 0; }));
}

TEST(SpectrumAnalyzer, WindowNearFortyThreeHertzBins) {
    EXPECT_EQ(SpectrumAnalyzer::windowSizeFor(44100), 1024);
    EXPECT_EQ(SpectrumAnalyzer::windowSizeFor(48000), 1024);
    EXPECT_EQ(SpectrumAnalyzer::windowSizeFor(22050), 512);
    EXPECT_EQ(SpectrumAnalyzer::windowSizeFor(96000), 2048);
}

// Through the whole feed: a file with sound in one channel only.
TEST(FileFeed, LeftOnlyLeavesTheRightSpectrumAtZero) {
    hosttest::TempDir folder;
    const std::string wav = folder.file("left.wav");
    hosttest::writeWav(wav, 44100, 2, hosttest::stereoSines(44100, 1.0, 440.0, 0.0, 0.7));
    AudioDecoder decoder(wav);
    FrameClock clock = makeFrameClock(44100, 30, decoder.frames(), 0.0, -1.0, "left.wav");
    AnalysedFeed feed(decoder, clock);
    AudioFrame frame;
    int frames = 0, leftLoud = 0;
    while (feed.next(frame)) {
        ++frames;
        for (int k = 0; k < 256; ++k) ASSERT_EQ(frame.spectrum[1][k], 0) << "frame " << frames << " bin " << k;
        for (int i = 0; i < SKELMIR_WAVEFORM_SAMPLES; ++i) ASSERT_EQ(frame.waveform[1][i], 128);
        if (*std::max_element(frame.spectrum[0], frame.spectrum[0] + 256) > 100) ++leftLoud;
    }
    EXPECT_EQ(frames, 30);
    EXPECT_GE(leftLoud, 28);  // all but the edges, where half the window is past the end
}

// Mono is doubled; the waveform is 128 + 127 * s, centred on the frame time.
TEST(FileFeed, MonoFillsBothChannelsAndTheWaveform) {
    hosttest::TempDir folder;
    const std::string wav = folder.file("mono.wav");
    const int rate = 8000;
    std::vector<float> samples(static_cast<std::size_t>(rate));
    // A ramp: sample i is i / rate, so the waveform shows where it was taken.
    for (int i = 0; i < rate; ++i) samples[static_cast<std::size_t>(i)] = static_cast<float>(i) / rate;
    hosttest::writeWav(wav, rate, 1, samples);
    AudioDecoder decoder(wav);
    FrameClock clock = makeFrameClock(rate, 10, decoder.frames(), 0.0, -1.0, "mono.wav");
    AnalysedFeed feed(decoder, clock);
    AudioFrame frame;
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(feed.next(frame));  // frame 4: centre sample 3200
    EXPECT_EQ(frame.positionMs, 400u);
    for (int i : {0, 255, 256, 511}) {
        const double s = (3200 - 256 + i) / static_cast<double>(rate);
        EXPECT_EQ(frame.waveform[0][i], static_cast<int>(std::lround(128 + 127 * s))) << i;
        EXPECT_EQ(frame.waveform[1][i], frame.waveform[0][i]);
    }
    EXPECT_EQ(0, std::memcmp(frame.spectrum[0], frame.spectrum[1], 256));
}

// Five channels in WAV order (L R C Ls Rs): the centre reaches both sides,
// each surround only its own.
TEST(AudioDecoder, DownMixesSurroundToTwoChannels) {
    hosttest::TempDir folder;
    const std::string wav = folder.file("five.wav");
    std::vector<float> frame = {0.1f, 0.2f, 0.4f, 0.3f, 0.05f};
    std::vector<float> samples;
    for (int i = 0; i < 100; ++i) samples.insert(samples.end(), frame.begin(), frame.end());
    hosttest::writeWav(wav, 8000, 5, samples);
    AudioDecoder decoder(wav);
    float out[200];
    ASSERT_EQ(decoder.readStereo(out, 100), 100);
    EXPECT_NEAR(out[0], 0.1 + 0.7071 * 0.4 + 0.7071 * 0.3, 1e-3);
    EXPECT_NEAR(out[1], 0.2 + 0.7071 * 0.4 + 0.7071 * 0.05, 1e-3);
}

TEST(BandLayout, MatchesThePluginsBands) {
    const BandLayout& layout = bandLayout();
    ASSERT_EQ(layout.fixedFlares.size(), 4u);
    EXPECT_EQ(layout.fixedFlares[0], (std::array<int, 2>{8, 12}));
    EXPECT_EQ(layout.fixedFlares[3], (std::array<int, 2>{34, 53}));
    EXPECT_EQ(layout.carry, (std::array<int, 2>{54, 63}));
    ASSERT_EQ(layout.orbitPairs.size(), 3u);
    EXPECT_EQ(layout.orbitPairs[0], (std::array<int, 2>{64, 85}));
    EXPECT_EQ(layout.orbitPairs[2], (std::array<int, 2>{137, 217}));

    AudioFrame frame{};
    frame.spectrum[0][0] = 200;
    frame.spectrum[1][0] = 100;  // capped at 255
    frame.spectrum[0][60] = 3;   // carried into both orbit flares of pair 1
    frame.spectrum[1][70] = 20;
    frame.spectrum[0][218] = 255;  // in no band
    FrameLevels levels = frameLevels(frame);
    EXPECT_EQ(levels.levels[0], 255);
    EXPECT_EQ(levels.burstSum, 255);
    EXPECT_EQ(levels.levels[12], 3);   // orbit 1 left
    EXPECT_EQ(levels.levels[13], 23);  // orbit 1 right
    EXPECT_EQ(levels.levels[16], 0);   // orbit 3 left
}

}  // namespace
