// What GStreamer sees of the element (its class, pads and properties), and
// its faults: each fails the state change, or the negotiation, with an
// error on the bus that names the file or the property and the problem.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>

#include "gst_test_support.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs gst-inspect-1.0 on the element and searches its printed text for each expected part. A
// change to a description, default, range or pad capability quoted here has to be made in both
// places.
TEST(ElementInspect, ShowsTheClassThePadsAndTheProperties) {
    const hosttest::RunResult r = gsttest::runGstTool("gst-inspect-1.0 skelmirvis");
    // Stops the test here, because without a successful run there is no description to search.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Spacing is gst-inspect's own.
    const std::string said = std::regex_replace(r.output, std::regex("[ \t]+"), " ");
    // Runs of spaces and tabs are now one space, but line breaks remain. A part containing \n
    // therefore also checks that its lines follow each other, with any indent reduced to the
    // single space after \n. The Double and Integer64 ranges are as wide as their types; the
    // narrower limits on decay and seed are applied when the element starts, which the fault cases
    // below check.
    const std::string expected[] = {
        "Long-name Skelmir Arc",
        "Klass Visualization",
        "+----GstAudioVisualizer\n +----SkelmirVis",
        "SINK template: 'sink'\n Availability: Always\n Capabilities:\n audio/x-raw\n format: { (string)S16LE, "
        "(string)F32LE }\n layout: interleaved\n rate: [ 8000, 192000 ]\n channels: [ 1, 2 ]",
        "SRC template: 'src'\n Availability: Always\n Capabilities:\n video/x-raw\n format: BGRx\n width: [ 16, 8192 "
        "]\n height: [ 16, 8192 ]\n framerate: [ 1/2147483647, 2147483647/1 ]",
        std::string("plugin : The plug-in file Skelmir.svp\n flags: readable, writable, changeable only in NULL or "
                    "READY state\n String. Default: \"") +
            SKELMIR_INSTALLED_PLUGIN + "\"",
        "settings : Its settings file (default: $XDG_CONFIG_HOME/skelmir/Skelmir.ini, created on first use)",
        "design : A design to draw, as skelmir --design takes it",
        "decay : Brightness a pixel keeps from one frame to the next, 0 to 1 (0 clears to black)",
        "Double. Range: -1.797693e+308 - 1.797693e+308 Default: 0.7",
        "seed : Seed of the plug-in's random draws, 0 to 4294967295",
        "Integer64. Range: -9223372036854775808 - 9223372036854775807 Default: -1",
        "draw-size : Where the plug-in draws: auto",
        "String. Default: \"auto\"",
        "shader : Shader function to apply on each frame\n flags: readable, writable, controllable\n Enum "
        "\"GstAudioVisualizerShader\" Default: 0, \"none\"",
    };
    // EXPECT lets the loop go on, so one run reports every part that is absent.
    for (const std::string& part : expected) EXPECT_TRUE(contains(said, part)) << part << "\n--- in ---\n" << said;
}

// Runs one short pipeline for each faulty set of properties and checks the message, the element
// that posted it, and whether the fault came at the state change or later.
TEST(ElementFaults, EachFailsWithTheFileOrPropertyAndTheProblemOnTheBus) {
    hosttest::TempDir folder;
    // Nothing is created at this path, nor at none.ini and gone.ini below; notes.svp and pipe.ini
    // do exist, but are of the wrong kind.
    const std::string missing = folder.file("missing.svp");
    const std::string text = folder.file("notes.svp");
    std::ofstream(text) << "not a library\n";
    const std::string noQuery = std::string(BAD_PLUGIN_DIR) + "/bad_no_query_module.svp";
    const std::string noSettings = folder.file("none.ini");
    const std::string pipe = folder.file("pipe.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string plugin = "plugin=" + gsttest::launchQuoted(gsttest::pluginPath());
    // Gives the later cases a usable settings file, so that only the property under test is at
    // fault. The other design cases leave it out, because design and settings together are a fault
    // of their own, as the bramble case shows.
    const std::string settings = " settings=" + gsttest::launchQuoted(gsttest::defaultSettings());
    struct Case {
        std::string properties;
        // Searched for as a part of the error, so it need not be the full text: the seed=-2 case
        // expects less of the wording than seed=4294967296 does.
        std::string message;
        bool atStart;  // fails the state change (else the negotiation)
    };
    // The numbers lie outside the accepted ranges but inside those the properties declare, so the
    // element itself has to refuse them: 4294967296 is one above the largest seed, and -2 is one
    // below the -1 that stands for the clock. The last case compares a square with 320x180, an
    // output size that is known only once the formats are negotiated, hence its false.
    const Case cases[] = {
        {"plugin=" + gsttest::launchQuoted(missing), "plug-in " + missing + ": No such file or directory", true},
        {"plugin=" + gsttest::launchQuoted(text), "plug-in " + text + ": not a plug-in file (not a shared library)",
         true},
        {"plugin=" + gsttest::launchQuoted(noQuery),
         "plug-in " + noQuery +
             ": not a Skelmir plug-in (it exports no "
             "QueryModule)",
         true},
        {"plugin=\"\"", "no plug-in file: set the plugin property", true},
        {plugin + " settings=" + gsttest::launchQuoted(noSettings),
         "settings file " + noSettings + ": not found (make one with: skelmir settings " + noSettings + ")", true},
        {plugin + " settings=" + gsttest::launchQuoted(folder.path()),
         "settings file " + folder.path() + ": it is a folder, not a settings file", true},
        {plugin + " settings=" + gsttest::launchQuoted(pipe),
         "settings file " + pipe + ": it is a named pipe (FIFO), not a settings file", true},
        {plugin + " design=no-such-design", "no design is named no-such-design", true},
        {plugin + " design=" + gsttest::launchQuoted(folder.file("gone.ini")),
         "design " + folder.file("gone.ini") + ": not found (no such file)", true},
        {plugin + settings + " design=bramble", "design bramble and settings", true},
        {plugin + settings + " decay=1.5", "bad decay 1.5: must be 0 to 1", true},
        {plugin + settings + " decay=-0.25", "bad decay -0.25: must be 0 to 1", true},
        {plugin + settings + " seed=4294967296", "bad seed 4294967296: must be 0 to 4294967295, or -1 for the clock",
         true},
        {plugin + settings + " seed=-2", "bad seed -2: must be 0 to 4294967295", true},
        {plugin + settings + " draw-size=huge", "bad draw-size huge: write it as WIDTHxHEIGHT", true},
        {plugin + settings + " draw-size=8x8", "bad draw-size 8x8: each side must be 16 to 8192 pixels", true},
        {plugin + settings + " draw-size=640x640", "draw-size 640x640 and the output's 320x180 have different shapes",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        // The name vis is what errorSource is compared with, and the caps after the element fix
        // the 320x180 output that the draw-size message quotes.
        const gsttest::PipelineRun run =
            gsttest::runPipeline("audiotestsrc num-buffers=20 ! skelmirvis name=vis " + c.properties +
                                 " ! video/x-raw,width=320,height=180 ! fakesink");
        EXPECT_TRUE(contains(run.error, c.message)) << run.error;
        EXPECT_EQ(run.errorSource, "vis");
        // Checks both directions: a case with atStart false must get through the state change and
        // fail afterwards.
        EXPECT_EQ(run.started == GST_STATE_CHANGE_FAILURE, c.atStart);
        EXPECT_FALSE(run.ended);
    }
}

// gst-launch-1.0 says the same, naming the element.
TEST(ElementFaults, GstLaunchShowsTheMessage) {
    // Free of spaces and quotes, so it can go into the command line without launchQuoted.
    const std::string missing = "/nonexistent/Skelmir.svp";
    const hosttest::RunResult r =
        gsttest::runGstTool("gst-launch-1.0 audiotestsrc num-buffers=5 ! skelmirvis plugin=" + missing + " ! fakesink");
    EXPECT_NE(r.exitCode, 0) << r.output;
    // No name is set in this pipeline, so GStreamer makes the names from the type and a counter:
    // pipeline0 and skelmirvis0.
    EXPECT_TRUE(contains(r.output, "ERROR: from element /GstPipeline:pipeline0/SkelmirVis:skelmirvis0: plug-in " +
                                       missing + ": No such file or directory"))
        << r.output;
}

}  // namespace
