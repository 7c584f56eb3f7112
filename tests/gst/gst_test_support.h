// Shared helpers of the element's tests: GStreamer started once for the
// test program, pipelines run to their end with the frames they make, and
// render's frames to hold them to.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace gsttest {

// One digest a frame, of every pixel's blue, green and red (the fourth byte
// of BGRx is unused).
using Digests = std::vector<std::uint64_t>;
std::uint64_t digestOf(const std::uint8_t* bgrx, int width, int height, int stride);

struct PipelineRun {
    GstStateChangeReturn started = GST_STATE_CHANGE_FAILURE;  // asking for PLAYING
    bool ended = false;                                       // end of stream reached
    std::string error;                                        // the first error on the bus
    std::string errorSource;                                  // the element that posted it
    std::vector<std::string> warnings;
    // At the fakesink named "out", from the last flush on.
    Digests frames;
    std::vector<GstClockTime> times;
    int width = 0, height = 0;
    int litFrames = 0;  // frames with any pixel that is not black
    // At a second fakesink, named "other".
    Digests otherFrames;
};

struct RunOptions {
    GstClockTime seekTo = GST_CLOCK_TIME_NONE;  // an accurate flushing seek once prerolled
    double timeoutSeconds = 60;
};

// `description` in gst-launch-1.0's syntax, played to its end.
PipelineRun runPipeline(const std::string& description, const RunOptions& options = {});

// The plug-in file of this build, and a settings file with every key at its
// default (made once, by skelmir settings).
std::string pluginPath();
std::string defaultSettings();

// The frames `skelmir render TRACK --seed ... ARGS` draws (its hidden
// --rgb-frames), each width x height.
Digests renderFrames(const std::string& track, const std::vector<std::string>& args, int width, int height);
// The same frames as pictures, 0x..RRGGBB.
std::vector<std::vector<std::uint32_t>> renderPictures(const std::string& track, const std::vector<std::string>& args,
                                                       int width, int height);

// A GStreamer program (gst-launch-1.0, gst-inspect-1.0) run with the
// tests' environment; in a sanitized build with the sanitizers' runtime
// loaded first, as the element needs.
hosttest::RunResult runGstTool(const std::string& commandLine);

// A file name as a gst-launch-1.0 property value.
std::string launchQuoted(const std::string& path);

}  // namespace gsttest
