// `skelmir render`: music to a video, a PNG frame or PNG frames; with
// several inputs, one video per track, several at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/commands/options.h"

namespace skelmir::host {

struct RenderOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string size = defaults::kVideoSize;
    int fps = defaults::kFps;
    std::string settings;  // empty: the default settings file
    std::string plugin;    // empty: found next to the program
    double start = 0.0;
    std::optional<double> duration;  // unset: to the end
    double decay = defaults::kDecay;
    std::optional<double> at;  // .png: the time of the frame; unset: the middle
    // Either given: -o names a folder of videos, one per track, even for one
    // input. Unset: defaults::kJobs and mp4.
    std::optional<int> jobs;
    std::optional<std::string> format;
    bool quiet = false;
};

// Also what `demo` runs.
int runRender(const RenderOptions& options);

}  // namespace skelmir::host
