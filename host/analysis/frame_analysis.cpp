/*
 * Ties one SpectrumAnalyzer to one sample rate and has fillAudioFrame turn each SoundWindow into
 * an AudioFrame with it.
 */
#include "host/analysis/frame_analysis.h"

#include <algorithm>

#include "host/analysis/audio_frame.h"

namespace skelmir::host {

FrameAnalysis::FrameAnalysis(int sampleRate)
    : sampleRate_(sampleRate), analyzer_(sampleRate), reach_(audioFrameHalfWindow(analyzer_)) {}

std::int64_t FrameAnalysis::reachAt(int sampleRate) {
    // Half of whichever is longer, the FFT window or the waveform, so that samples suffice for
    // both.
    return std::max(SpectrumAnalyzer::windowSizeFor(sampleRate), SKELMIR_WAVEFORM_SAMPLES) / 2;
}

void FrameAnalysis::analyse(const SoundWindow& sound, AudioFrame& frame) {
    fillAudioFrame(sound.stereo, sound.count, sound.centre, sound.positionMs, analyzer_, frame);
}

}  // namespace skelmir::host
