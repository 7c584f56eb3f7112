// `skelmir render`: music to a video, a PNG frame or PNG frames; with
// several inputs, one video per track, several at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/commands/options.h"
#include "host/commands/show_options.h"

namespace skelmir::host {

class GivenOptions;

// Where each of render's options lands; their names, ranges, help and the
// outputs they go with are in the table of render.cpp.
struct RenderOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string size;  // empty: the site preset's, else defaults::kVideoSize
    int fps = defaults::kFps;
    std::string settings;  // empty: the default settings file
    LookOptions looks;     // --design, --designs, --change-every, --show-names
    std::string plugin;    // empty: found next to the program
    double start = 0.0;
    std::optional<double> duration;  // unset: to the end
    std::optional<double> decay;  // unset: the design's, else defaults::kDecay
    std::optional<double> at;  // .png: the time of the frame; unset: the middle
    // Either given: -o names a folder of videos, one per track, even for one
    // input. Unset: defaults::kJobs and mp4.
    std::optional<int> jobs;
    std::optional<std::string> format;
    bool quiet = false;
    // How video is encoded (see host/outputs/encoding.h).
    std::string codec;
    std::optional<int> crf;
    std::string bitrate;  // empty: the codec's quality (--crf) or the preset's rate
    std::string encoderPreset;
    std::string site;                  // --for
    std::string drawSize;              // empty: the draw-size rule; "native": --size
    std::optional<std::int64_t> seed;  // the plug-in's clock (session/plugin_clock.h)
    std::optional<double> loudness;    // LUFS
    std::string background;            // PNG or JPEG under the picture
    std::string title, subtitle;
    bool alpha = false;
    std::string rgbFrames;  // hidden: every frame as drawn (outputs/rgb_frames.h)
};

// What a command line of render asks for; also what `demo` runs. `given`
// says which options the command line gave (null: none but those set).
int runRender(const RenderOptions& options, const GivenOptions* given);

}  // namespace skelmir::host
