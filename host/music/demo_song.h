// The demo's music, made in code: about 20 seconds of stereo at 44.1 kHz,
// 120 beats a minute, A minor - F - C - G, with kick, snare, hats, a bass
// line and chords. Pure, so that the page (web/) makes the same samples as
// `skelmir demo`.
#pragma once

#include <vector>

namespace skelmir::host {

constexpr int kDemoSampleRate = 44100;

// Interleaved left/right samples in -1..1.
std::vector<float> synthesizeDemoSong();

}  // namespace skelmir::host
