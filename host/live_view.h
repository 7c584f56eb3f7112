// The live views: `skelmir play` (an SDL2 window with the audio playing) and
// `skelmir shape --watch` (the shape view, redrawn when the settings file
// changes). Built from the same loader, decoder, analyser and fade as render.
#pragma once

#include <string>

#include "host/render_job.h"

namespace skelmir::host {

struct PlayOptions {
    std::string input;
    std::string size = "1280x720";
    bool fullscreen = false;
    std::string settings;
    std::string plugin;
    double decay = kDefaultDecay;
};

// Both return the exit code.
int runPlay(const PlayOptions& options);
int runShapeWatch(const ShapeOptions& options);

}  // namespace skelmir::host
