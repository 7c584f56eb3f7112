/*
 * Builds the AudioFrame for a position in a SampleHistory, turning the track's sample index into
 * one counted from the oldest sample kept.
 */
#include "host/analysis/live_analysis.h"

#include <algorithm>

#include "host/analysis/audio_frame.h"

namespace skelmir::host {

LiveAnalysis::LiveAnalysis(int sampleRate)
    : sampleRate_(sampleRate), analyzer_(sampleRate), half_(audioFrameHalfWindow(analyzer_)) {}

void LiveAnalysis::frameAt(const SampleHistory& history, std::int64_t centre, AudioFrame& frame) {
    // A centre before the track reads as 0 ms; unsigned, a negative time would wrap to a huge one.
    const auto positionMs = static_cast<std::uint32_t>(std::max<std::int64_t>(0, centre) * 1000 / sampleRate_);
    fillAudioFrame(history.data(), history.end() - history.begin(), centre - history.begin(), positionMs, analyzer_,
                   frame);
}

}  // namespace skelmir::host
