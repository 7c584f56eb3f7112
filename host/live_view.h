// The live views: `skelmir play` (an SDL2 window with the audio playing) and
// `skelmir shape --watch` (the shape view, redrawn when the settings file
// changes). Built from the same loader, decoder, analyser and fade as render.
#pragma once

#include <string>

#include "host/render_job.h"

namespace skelmir::host {

// Hidden options for tests and scripts: close after `exitAfter` seconds
// (negative: never), and write the window's picture to `screenshot` (a PNG):
// play writes its last frame on closing, shape --watch every picture it shows.
struct LiveTesting {
    double exitAfter = -1.0;
    std::string screenshot;
};

struct PlayOptions {
    std::string input;
    std::string size = "1280x720";
    bool fullscreen = false;
    std::string settings;
    std::string plugin;
    double decay = kDefaultDecay;
    LiveTesting testing;
};

// Both return the exit code.
int runPlay(const PlayOptions& options);
int runShapeWatch(const ShapeOptions& options, const LiveTesting& testing = {});

}  // namespace skelmir::host
