// The demo's music, made in code: about 20 seconds of stereo at 44.1 kHz,
// 120 beats a minute, A minor - F - C - G, with kick, snare, hats, a bass
// line and chords.
#pragma once

#include <string>
#include <vector>

namespace skelmir::host {

constexpr int kDemoSampleRate = 44100;

// Interleaved left/right samples in -1..1.
std::vector<float> synthesizeDemoSong();

// Writes the song as a 16-bit WAV file, through a temporary name (see
// TempPath); throws HostError.
void writeDemoSong(const std::string& path);

}  // namespace skelmir::host
