// Which audio belongs to which video frame. Frame n of a render at F frames a
// second shows the audio around sample startSample + floor(n * rate / F),
// in whole samples so that no rounding drifts over a long track.
#pragma once

#include <cstdint>

namespace skelmir::host {

// The sample at the moment of frame n at fpsNumerator / fpsDenominator
// frames a second: floor(n * rate / fps), counted from the first sample.
// (128-bit products: GStreamer's frame rates may have any denominator.)
inline std::int64_t frameMoment(std::int64_t frame, int sampleRate, int fpsNumerator, int fpsDenominator = 1) {
    return static_cast<std::int64_t>(static_cast<__int128>(frame) * sampleRate * fpsDenominator / fpsNumerator);
}

// Enough frames to cover `samples` samples: ceil(samples * fps / rate).
inline std::int64_t framesCovering(std::int64_t samples, int sampleRate, int fpsNumerator, int fpsDenominator = 1) {
    const __int128 perSecond = static_cast<__int128>(sampleRate) * fpsDenominator;
    return static_cast<std::int64_t>((static_cast<__int128>(samples) * fpsNumerator + perSecond - 1) / perSecond);
}

struct FrameClock {
    int sampleRate = 44100;
    int fps = 60;
    std::int64_t startSample = 0;  // first sample of the rendered stretch
    std::int64_t sampleCount = 0;  // samples in the rendered stretch

    // Enough frames to cover every sample.
    std::int64_t frameCount() const { return framesCovering(sampleCount, sampleRate, fps); }
    // The sample at the middle of frame n's analysis window.
    std::int64_t centerSample(std::int64_t frame) const { return startSample + frameMoment(frame, sampleRate, fps); }
    // Position of that sample in the track, whole milliseconds (truncated).
    std::uint32_t positionMs(std::int64_t frame) const {
        return static_cast<std::uint32_t>(centerSample(frame) * 1000 / sampleRate);
    }
};

// The clock for rendering `durationSeconds` (negative: to the end) from
// `startSeconds` of a track of `trackSamples` samples. Throws HostError when
// the start lies at or past the end.
FrameClock makeFrameClock(int sampleRate, int fps, std::int64_t trackSamples, double startSeconds,
                          double durationSeconds, const char* trackName);

}  // namespace skelmir::host
