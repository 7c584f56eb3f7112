// Which audio belongs to which video frame. Frame n of a render at F frames a
// second shows the audio around sample startSample + floor(n * rate / F),
// in whole samples so that no rounding drifts over a long track.
#pragma once

#include <cstdint>

namespace skelmir::host {

struct FrameClock {
    int sampleRate = 44100;
    int fps = 60;
    std::int64_t startSample = 0;  // first sample of the rendered stretch
    std::int64_t sampleCount = 0;  // samples in the rendered stretch

    // Enough frames to cover every sample: ceil(sampleCount * fps / rate).
    std::int64_t frameCount() const { return (sampleCount * fps + sampleRate - 1) / sampleRate; }
    // The sample at the middle of frame n's analysis window.
    std::int64_t centerSample(std::int64_t frame) const { return startSample + frame * sampleRate / fps; }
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
