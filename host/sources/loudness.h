// Loudness of a video's sound (EBU R128: integrated loudness, true peak),
// measured by FFmpeg's ebur128 filter, and normalised by its loudnorm
// filter in two passes: the first measures the track, the second brings it
// to the target with the first's figures, by a plain gain where the true
// peaks allow one and else by loudnorm's own limiting.
#pragma once

#include <cstdint>
#include <string>

struct AVFrame;

namespace skelmir::host {

// The most a normalised track's true peaks reach, dBTP; loudnorm is given
// half a decibel less, for the resampling to 48 kHz after it.
inline constexpr double kTruePeakCeiling = -1.0;
inline constexpr double kTruePeakHeadroom = 0.5;
// Below this the track is silence for EBU R128: nothing to normalise.
inline constexpr double kSilentLoudness = -69.5;

// EBU R128 measures integrated loudness over blocks of 400 ms: a shorter
// stretch has none.
inline constexpr double kShortestMeasuredSeconds = 0.4;

struct Loudness {
    double integrated = -70.0;  // LUFS
    double truePeak = -120.0;   // dBTP
    double range = 0.0;         // LU
    bool measured = false;
};

// The filter that measures (append to a filter chain); its figures come
// with the frames it passes, read by noteLoudness.
inline constexpr const char* kMeasureFilter = "ebur128=peak=true:metadata=1";

// Takes the measuring filter's figures from a frame that passed it.
void noteLoudness(const AVFrame* frame, Loudness& loudness);

// Samples [startSample, startSample + sampleCount) of `path`.
Loudness measureLoudness(const std::string& path, std::int64_t startSample, std::int64_t sampleCount);

// The filters that bring a track `measured` so to `target` LUFS with true
// peaks at most kTruePeakCeiling, then measure the result.
std::string normalisingFilters(const Loudness& measured, double target);

// "-14.0 LUFS, true peak -1.2 dBTP".
std::string loudnessText(const Loudness& loudness);

}  // namespace skelmir::host
