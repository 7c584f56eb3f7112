// The commands that drive the plug-in: render, shape, settings, demo.
#pragma once

#include <string>
#include <vector>

#include "host/frame_fade.h"

namespace skelmir::host {

struct RenderOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string size = "1280x720";
    int fps = 60;
    std::string settings;   // empty: the default settings file
    std::string plugin;     // empty: found next to the program
    double start = 0.0;
    double duration = -1.0;  // negative: to the end
    double decay = kDefaultDecay;
    double at = -1.0;        // .png: the time of the frame; negative: the middle
    int jobs = 1;
    std::string format = "mp4";  // several inputs: the kind of each output
    bool quiet = false;
};

struct Size {
    int width = 0;
    int height = 0;
};

// Parses "WxH"; throws a usage error for anything but 16..8192 on each side.
Size parseSize(const std::string& text);

int runRender(const RenderOptions& options);

struct ShapeOptions {
    std::string settings;
    std::string recipe;  // empty: the file's TESTSET
    std::string size = "640x480";
    std::string output;
    std::string plugin;
    bool watch = false;
};

int runShape(const ShapeOptions& options);

// Renders the shape view into `pixels` (width * height, black first);
// shared by `shape` and a live view.
void drawShape(const ShapeOptions& options, const Size& size, std::vector<std::uint32_t>& pixels);

int runSettings(const std::string& path, bool force, const std::string& plugin);

struct DemoOptions {
    std::string output = "skelmir-demo.mp4";
    std::string plugin;
    std::string settings;
    std::string wav;  // non-empty: write the music there and render nothing
    bool quiet = false;
};

int runDemo(const DemoOptions& options);

}  // namespace skelmir::host
