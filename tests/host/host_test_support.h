// Shared helpers of the host tests: temporary folders, synthesised sound
// files, running the skelmir program.
#pragma once

#include <string>
#include <vector>

#include "host/base/temp_dir.h"

namespace hosttest {

// The program's own temporary folder.
using skelmir::host::TempDir;

// Interleaved samples, `channels` per frame, as 32-bit floats or (`pcm16`)
// 16-bit integers.
void writeWav(const std::string& path, int rate, int channels, const std::vector<float>& samples, bool pcm16 = false);

// Two channels: a sine of `hz` in the left, `rightHz` (0: silence) in the right.
std::vector<float> stereoSines(int rate, double seconds, double hz, double rightHz, double amplitude);

// A beat: kick-like thumps every half second over noise, stereo.
std::vector<float> beatLoop(int rate, double seconds);

struct RunResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs the skelmir program with `args` (shell-quoted here) and `env`
// assignments before it; XDG_CONFIG_HOME and XDG_DATA_HOME point into
// private folders (`env` may point them elsewhere).
RunResult runSkelmir(const std::vector<std::string>& args, const std::string& env = "");

// Runs a shell command, capturing its output.
RunResult runShell(const std::string& command);

std::string quote(const std::string& text);

}  // namespace hosttest
