// `skelmir render`: music to a video, a PNG frame or PNG frames; with
// several inputs, one video per track, several at a time.
#pragma once

#include <string>
#include <vector>

#include "host/commands/options.h"

namespace skelmir::host {

struct RenderOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string size;  // empty: the site preset's, else defaults::kVideoSize
    int fps = defaults::kFps;
    std::string settings;  // empty: the default settings file
    std::string plugin;    // empty: found next to the program
    double start = 0.0;
    double duration = -1.0;  // negative: to the end
    double decay = defaults::kDecay;
    double at = -1.0;  // .png: the time of the frame; negative: the middle
    int jobs = defaults::kJobs;
    std::string format = "mp4";  // several inputs: the kind of each output
    bool quiet = false;
    // How video is encoded (see host/video/encoding.h).
    std::string codec;
    std::optional<int> crf;
    std::string bitrate;  // empty: the codec's quality (--crf) or the preset's rate
    std::string encoderPreset;
    std::string site;                  // --for
    std::string drawSize;              // empty: the preset's, else --size
    std::optional<std::int64_t> seed;  // the plug-in's clock (plugin_clock.h)
    std::optional<double> loudness;    // LUFS
    std::string background;            // PNG or JPEG under the picture
    std::string title, subtitle;
    bool alpha = false;
};

// Also what `demo` runs.
int runRender(const RenderOptions& options);

}  // namespace skelmir::host
