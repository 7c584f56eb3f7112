// Frame timing: how many frames a stretch gets and where each one listens.
#include <gtest/gtest.h>

#include "host/analysis/frame_clock.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/file_feed.h"
#include "host/base/host_error.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

struct CountCase {
    int rate, fps;
    std::int64_t samples;
    std::int64_t frames;
};

TEST(FrameClock, FrameCountCoversEverySample) {
    const CountCase cases[] = {
        {44100, 60, 88200, 120},                                   // exactly two seconds
        {44100, 60, 88201, 121},                                   // one sample more needs one frame more
        {44100, 60, 1, 1},       {48000, 25, 48000 * 600, 15000},  // ten minutes
        {44100, 30, 44099, 30},
    };
    for (const auto& c : cases) {
        FrameClock clock{c.rate, c.fps, 0, c.samples};
        EXPECT_EQ(clock.frameCount(), c.frames) << c.rate << " " << c.fps << " " << c.samples;
    }
}

TEST(FrameClock, PositionsFollowTheStartAndNeverDrift) {
    FrameClock clock = makeFrameClock(44100, 60, 44100 * 10, 1.5, 2.0, "t");
    EXPECT_EQ(clock.startSample, 66150);
    EXPECT_EQ(clock.sampleCount, 88200);
    EXPECT_EQ(clock.frameCount(), 120);
    EXPECT_EQ(clock.positionMs(0), 1500u);
    EXPECT_EQ(clock.centerSample(1), 66150 + 735);
    EXPECT_EQ(clock.positionMs(59), 1500u + 983u);  // 59 / 60 s = 983.3 ms
    EXPECT_EQ(clock.positionMs(60), 2500u);
    // An hour at 60 fps lands exactly on the hour.
    FrameClock hour{44100, 60, 0, 44100LL * 7200};
    EXPECT_EQ(hour.positionMs(216000), 3600000u);
}

// GStreamer's frame rates are fractions: NTSC's 30000/1001 lands exactly
// on whole seconds every 1001 s, and no numerator or denominator overflows.
TEST(FrameClock, FractionalRatesNeitherDriftNorOverflow) {
    EXPECT_EQ(frameMoment(30000, 48000, 30000, 1001), 48048000);
    EXPECT_EQ(frameMoment(1, 48000, 30000, 1001), 1601);  // 1601.6
    EXPECT_EQ(framesCovering(48048000, 48000, 30000, 1001), 30000);
    EXPECT_EQ(framesCovering(48048001, 48000, 30000, 1001), 30001);
    constexpr int kMost = 2147483647;
    EXPECT_EQ(frameMoment(3600, 192000, kMost, kMost), 3600LL * 192000);
    EXPECT_EQ(framesCovering(192000LL * 3600, 192000, kMost, kMost), 3600);
    // The whole-number rates of render are the same rule.
    FrameClock clock{44100, 24, 0, 44100};
    EXPECT_EQ(clock.centerSample(1), frameMoment(1, 44100, 24));
    EXPECT_EQ(clock.centerSample(1), 1837);
}

TEST(FrameClock, DurationIsCutAtTheEndAndStartMustLieInside) {
    FrameClock clock = makeFrameClock(8000, 10, 8000 * 3, 2.0, 5.0, "t");
    EXPECT_EQ(clock.sampleCount, 8000);
    EXPECT_THROW(makeFrameClock(8000, 10, 8000 * 3, 3.0, -1.0, "t"), HostError);
    EXPECT_THROW(makeFrameClock(8000, 10, 8000 * 3, 0.0, 0.0, "t"), HostError);
}

// The feed hands out exactly frameCount frames, each stamped with its clock
// position, also when starting inside the track.
TEST(FileFeed, OneFramePerClockTick) {
    hosttest::TempDir folder;
    const std::string wav = folder.file("tone.wav");
    hosttest::writeWav(wav, 22050, 2, hosttest::stereoSines(22050, 3.0, 300.0, 500.0, 0.5));
    AudioDecoder decoder(wav);
    FrameClock clock = makeFrameClock(22050, 24, decoder.frames(), 0.75, 1.5, "tone.wav");
    FileFeed feed(decoder, clock);
    SoundWindow sound;
    std::int64_t n = 0;
    while (feed.next(sound)) {
        ASSERT_EQ(sound.positionMs, clock.positionMs(n)) << n;
        ++n;
    }
    EXPECT_EQ(n, 36);
}

}  // namespace
