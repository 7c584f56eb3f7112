/*
 * Turns a start and a duration in seconds into whole samples once, so that the frame arithmetic of
 * FrameClock works on integers.
 */
#include "host/analysis/frame_clock.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "host/base/host_error.h"

namespace skelmir::host {

FrameClock makeFrameClock(int sampleRate, int fps, std::int64_t trackSamples, double startSeconds,
                          double durationSeconds, const char* trackName) {
    FrameClock clock;
    clock.sampleRate = sampleRate;
    clock.fps = fps;
    clock.startSample = static_cast<std::int64_t>(std::llround(startSeconds * sampleRate));
    // An empty track is refused here too: with a start of 0, 0 >= 0 holds.
    if (clock.startSample >= trackSamples) {
        char text[160];
        std::snprintf(text, sizeof text, "--start %.3f s lies at or past the end of %s (%.3f s long)", startSeconds,
                      trackName, static_cast<double>(trackSamples) / sampleRate);
        throw usageError(text);
    }
    std::int64_t available = trackSamples - clock.startSample;
    clock.sampleCount = available;
    if (durationSeconds >= 0) {
        // A duration that runs past the end is cut to what is left of the track.
        auto wanted = static_cast<std::int64_t>(std::llround(durationSeconds * sampleRate));
        if (wanted < clock.sampleCount) clock.sampleCount = wanted;
    }
    // Catches 0 and durations that round to no sample: 0.00001 s at 44100 Hz is 0.441, so 0.
    if (clock.sampleCount <= 0) throw usageError("--duration must be positive");
    return clock;
}

}  // namespace skelmir::host
