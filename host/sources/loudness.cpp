/*
 * Measures the loudness of part of a track and builds the filter text that brings it to a target.
 * measureLoudness pulls the sound through kMeasureFilter while noteLoudness collects the figures
 * from each frame's metadata; normalisingFilters feeds them to loudnorm.
 */
#include "host/sources/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "host/sources/soundtrack.h"

namespace skelmir::host {

void noteLoudness(const AVFrame* frame, Loudness& loudness) {
    // A frame without this entry changes nothing, so `measured` stays false if none carries it.
    const AVDictionaryEntry* integrated = av_dict_get(frame->metadata, "lavfi.r128.I", nullptr, 0);
    if (integrated == nullptr) return;
    // Overwritten each time, so the last frame's running figure stands.
    loudness.integrated = std::atof(integrated->value);
    if (const AVDictionaryEntry* range = av_dict_get(frame->metadata, "lavfi.r128.LRA", nullptr, 0)) {
        loudness.range = std::atof(range->value);
    }
    // Linear, the highest so far.
    if (const AVDictionaryEntry* peak = av_dict_get(frame->metadata, "lavfi.r128.true_peak", nullptr, 0)) {
        const double linear = std::atof(peak->value);
        // Zero is skipped because its logarithm is minus infinity; a linear 0.5 becomes about -6.0
        // dB.
        if (linear > 0) loudness.truePeak = std::max(loudness.truePeak, 20.0 * std::log10(linear));
    }
    loudness.measured = true;
}

Loudness measureLoudness(const std::string& path, std::int64_t startSample, std::int64_t sampleCount) {
    SoundtrackFormat format;
    format.sampleFormat = AV_SAMPLE_FMT_FLTP;
    format.frameSize = 0;  // as the filters hand them out: each keeps its figures
    Soundtrack sound(path, startSample, sampleCount, 0.0, format, kMeasureFilter);
    Loudness loudness;
    while (const AVFrame* frame = sound.next()) noteLoudness(frame, loudness);
    return loudness;
}

std::string normalisingFilters(const Loudness& measured, double target) {
    // A loudness range target of 50 LU (the most) so that only the true
    // peaks, never the track's dynamics, make loudnorm leave the plain gain.
    char text[400];
    // The clamps keep the figures within the ranges loudnorm accepts, as out-of-range options are
    // refused: an integrated -95 would give a threshold of -105, sent as -99. kMeasureFilter comes
    // last, so it measures the normalised sound.
    std::snprintf(text, sizeof text,
                  "loudnorm=I=%.2f:TP=%.2f:LRA=50:measured_I=%.2f:measured_TP=%.2f:measured_LRA=%.2f:"
                  "measured_thresh=%.2f:linear=true,%s",
                  target, kTruePeakCeiling - kTruePeakHeadroom, std::clamp(measured.integrated, -99.0, 0.0),
                  std::clamp(measured.truePeak, -99.0, 99.0), std::clamp(measured.range, 0.0, 99.0),
                  std::clamp(measured.integrated - 10.0, -99.0, 0.0), kMeasureFilter);
    return text;
}

std::string loudnessText(const Loudness& loudness) {
    char text[120];
    std::snprintf(text, sizeof text, "%.1f LUFS, true peak %.1f dBTP", loudness.integrated, loudness.truePeak);
    return text;
}

}  // namespace skelmir::host
