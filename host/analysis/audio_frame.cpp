/*
 * Builds the waveform and spectrum of one moment from interleaved stereo samples. Both are centred
 * on the same sample, and both read through one helper that turns positions outside the buffer and
 * non-finite values into silence.
 */
#include "host/analysis/audio_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/analysis/finite_samples.h"

namespace skelmir::host {

int audioFrameHalfWindow(const SpectrumAnalyzer& analyzer) {
    // The wider of the two reads decides: an analysis window of 256 still needs 256 samples either
    // side for the 512-sample waveform.
    return std::max(analyzer.windowSize(), SKELMIR_WAVEFORM_SAMPLES) / 2;
}

void fillAudioFrame(const float* stereo, std::int64_t count, std::int64_t centre, std::uint32_t positionMs,
                    SpectrumAnalyzer& analyzer, AudioFrame& frame) {
    auto sample = [&](std::int64_t index, int channel) {
        return index >= 0 && index < count ? finiteOrSilence(stereo[index * 2 + channel]) : 0.0f;
    };
    std::memset(&frame, 0, sizeof frame);
    frame.positionMs = positionMs;
    const int wave = SKELMIR_WAVEFORM_SAMPLES;
    const int size = analyzer.windowSize();
    thread_local std::vector<float> channel;
    channel.resize(static_cast<std::size_t>(size));
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < wave; ++i) {
            // Clamping keeps the byte in range: -1 gives 1, 0 gives 128 and 1 gives 255. The
            // spectrum below gets the unclamped samples.
            const double s = std::clamp(static_cast<double>(sample(centre - wave / 2 + i, c)), -1.0, 1.0);
            frame.waveform[c][i] = static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * s));
        }
        for (int i = 0; i < size; ++i) channel[static_cast<std::size_t>(i)] = sample(centre - size / 2 + i, c);
        analyzer.analyze(channel.data(), 1, frame.spectrum[c]);
    }
}

}  // namespace skelmir::host
