// The pipelines docs/gstreamer.md gives are ones GStreamer can make: every
// element, property and link in them exists (the sources and sinks are not
// started, so no sound device or server is needed).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "gst_test_support.h"

namespace {

// Each gst-launch-1.0 command of the page's sh blocks, continuation lines
// joined, without the program and its options.
std::vector<std::string> documentedPipelines() {
    std::ifstream page(SKELMIR_SOURCE_DIR "/docs/gstreamer.md");
    std::vector<std::string> pipelines;
    std::string line, command;
    bool inBlock = false;
    while (std::getline(page, line)) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock && line == "```sh";
            continue;
        }
        if (!inBlock) continue;
        const bool continued = !line.empty() && line.back() == '\\';
        if (continued) line.pop_back();
        if (command.empty() && line.find("gst-launch-1.0 ") == std::string::npos) continue;
        command += line + " ";
        if (continued) continue;
        command = command.substr(command.find("gst-launch-1.0 ") + 15);
        command = std::regex_replace(command, std::regex("^(-\\w+ )+"), "");
        // What the shell would put there.
        command =
            std::regex_replace(command, std::regex("\"\\$\\(pactl get-default-sink\\)\\.monitor\""), "null.monitor");
        pipelines.push_back(command);
        command.clear();
    }
    return pipelines;
}

TEST(DocumentedPipelines, AllCanBeMade) {
    const std::vector<std::string> pipelines = documentedPipelines();
    std::string all;
    for (const std::string& p : pipelines) all += p + "\n";
    for (const char* kind : {"playbin", "mp4mux", "rtmp2sink", "srtsink", "hlssink2"}) {
        EXPECT_NE(all.find(kind), std::string::npos) << "no pipeline with " << kind << " found in:\n" << all;
    }
    for (const std::string& description : pipelines) {
        SCOPED_TRACE(description);
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
        g_clear_error(&error);
        if (pipeline != nullptr) gst_object_unref(pipeline);
    }
}

}  // namespace
