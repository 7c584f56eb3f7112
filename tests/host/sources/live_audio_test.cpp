// The live view's audio side: a frame for the sample being heard is the frame
// a render makes for the same sample, and the kept samples stay few.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/analysis/frame_analysis.h"
#include "host/analysis/frame_clock.h"
#include "host/sources/audio_decoder.h"
#include "host/sources/file_feed.h"
#include "host/sources/sdl_audio.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

// Decodes `path` in chunks of `chunk` frames into a history, dropping what
// lies before each centre as playback would, and checks every frame against
// the render's feed.
void expectSameFramesAsRender(const std::string& path, int fps, std::int64_t chunk) {
    AudioDecoder renderDecoder(path);
    const FrameClock clock = makeFrameClock(renderDecoder.sampleRate(), fps, renderDecoder.frames(), 0.0, -1.0, "t");
    FileFeed feed(renderDecoder, clock);
    FrameAnalysis render(renderDecoder.sampleRate());

    AudioDecoder liveDecoder(path);
    FrameAnalysis live(liveDecoder.sampleRate());
    SampleHistory history;
    std::vector<float> buf(static_cast<std::size_t>(chunk) * 2);
    AudioFrame expected, got;
    SoundWindow sound;
    for (std::int64_t n = 0; feed.next(sound); ++n) {
        render.analyse(sound, expected);
        const std::int64_t centre = clock.centerSample(n);
        // Decoded ahead of the centre by at least the frame's reach, as the
        // device's ring guarantees.
        while (history.end() < centre + live.reach()) {
            const std::int64_t read = liveDecoder.readStereo(buf.data(), chunk);
            if (read <= 0) break;
            history.append(buf.data(), read);
        }
        history.dropBefore(centre - live.reach());
        live.analyse(windowAround(history, centre, liveDecoder.sampleRate()), got);
        ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
            << path << ": frame " << n << " (centre " << centre << ")";
    }
}

TEST(LiveAudio, FramesMatchTheRenderAtTheSameSample) {
    hosttest::TempDir folder;
    struct Case {
        int rate;
        int channels;
        int fps;
        std::int64_t chunk;
    };
    // Mono and stereo, two rates, chunks smaller and larger than a window.
    for (const Case& c : {Case{44100, 2, 60, 4096}, Case{48000, 1, 30, 700}, Case{22050, 2, 25, 333}}) {
        const std::string path = folder.file("t" + std::to_string(c.rate) + ".wav");
        std::vector<float> stereo = hosttest::beatLoop(c.rate, 1.3);
        std::vector<float> samples;
        if (c.channels == 1) {
            for (std::size_t i = 0; i < stereo.size(); i += 2) samples.push_back(stereo[i]);
        } else {
            samples = stereo;
        }
        hosttest::writeWav(path, c.rate, c.channels, samples);
        expectSameFramesAsRender(path, c.fps, c.chunk);
    }
}

TEST(LiveAudio, HistoryKeepsOnlyWhatIsStillNeeded) {
    SampleHistory history;
    std::vector<float> chunk(4096 * 2);
    // Ten minutes at 48 kHz, kept to the last 8192 samples.
    for (std::int64_t start = 0; start < 48000LL * 600; start += 4096) {
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<float>((start + static_cast<std::int64_t>(i / 2)) % 1000 + 1) / 1000.0f;
        history.append(chunk.data(), 4096);
        history.dropBefore(history.end() - 8192);
        ASSERT_LE(history.capacityFloats(), 64u * 1024u);
    }
    const std::int64_t last = history.end() - 1;
    EXPECT_FLOAT_EQ(history.at(last, 0), static_cast<float>(last % 1000 + 1) / 1000.0f);
    EXPECT_FLOAT_EQ(history.at(last - 8000, 1), static_cast<float>((last - 8000) % 1000 + 1) / 1000.0f);
    // Dropped and not yet decoded samples read as silence (kept ones never do).
    EXPECT_EQ(history.at(history.begin() - 1, 0), 0.0f);
    EXPECT_EQ(history.at(history.end(), 1), 0.0f);
    EXPECT_EQ(history.at(-5, 0), 0.0f);
}

// The device's clock on SDL's dummy output, which plays in real time: the
// sample heard never goes back, never passes what was pushed, stands still
// while paused, and reaches the last sample once the ring has run dry.
TEST(LiveAudio, DeviceClockFollowsThePlayback) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int rate = 48000;
    SdlAudioOut audio(rate, rate);
    const std::int64_t pushed = rate / 2;
    std::vector<float> tone(static_cast<std::size_t>(pushed) * 2, 0.1f);
    audio.push(tone.data(), pushed);
    EXPECT_EQ(audio.pending(), pushed);
    EXPECT_EQ(audio.heardSample(), 0);
    audio.setPaused(false);

    std::int64_t last = 0;
    auto watch = [&](int ms) {
        for (int i = 0; i < ms / 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::int64_t heard = audio.heardSample();
            ASSERT_GE(heard, last);
            ASSERT_LE(heard, pushed);
            last = heard;
        }
    };
    watch(150);
    EXPECT_GT(last, 0) << "nothing heard after 150 ms";
    EXPECT_LT(last, pushed) << "half a second heard in 150 ms";

    audio.setPaused(true);
    const std::int64_t atPause = audio.heardSample();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(audio.heardSample(), atPause);

    audio.setPaused(false);
    watch(700);
    EXPECT_EQ(audio.pending(), 0);
    EXPECT_EQ(last, pushed) << "the clock stopped short of the last sample";
}

}  // namespace
