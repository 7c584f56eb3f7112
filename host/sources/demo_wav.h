// The demo's music (host/music/demo_song.h) as a sound file.
#pragma once

#include <string>

namespace skelmir::host {

// Writes the demo's music as a 16-bit WAV file, through a temporary name
// (see TempPath); throws HostError.
void writeDemoSong(const std::string& path);

}  // namespace skelmir::host
