/*
 * Runs GStreamer pipelines in-process and the render command as a child, reducing the frames of
 * both to comparable digests. A pipeline run hangs one pad probe on the sinks named "out" and
 * "other"; the probe digests buffers on the streaming threads while the calling thread waits on
 * the bus. Frames from render come back through a raw file, are packed into pixels and then go
 * through the same digest function, so equal pixels give equal numbers. GStreamer has to be
 * initialised before any pipeline is built, which a global test environment sees to.
 */
#include "gst_test_support.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <mutex>

#ifdef SKELMIR_SANITIZER_RUNTIME
// Whole stacks for every allocation: GLib and GStreamer are built without
// frame pointers, and only a whole stack tells their own blocks (which
// fuzz/lsan.supp names) from ones the element forgot.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace gsttest {

namespace {

// GStreamer for the whole test program, finding the element of this build
// and keeping its registry in the build folder; settings files that an
// element makes on first use land in a folder of the test's own.
class GstEnvironment : public ::testing::Environment {
public:
    // The variables must be set before gst_init, because initialising reads them to find plug-ins
    // and the registry; set later, they would not affect that scan.
    void SetUp() override {
        config_ = new hosttest::TempDir;
        setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
        setenv("GST_PLUGIN_PATH", SKELMIR_GST_PLUGIN_DIR, 1);
        setenv("GST_REGISTRY", SKELMIR_GST_PLUGIN_DIR "/registry.bin", 1);
#ifdef SKELMIR_SANITIZER_RUNTIME
        // GStreamer's helper that scans plugins is not sanitized.
        setenv("GST_REGISTRY_FORK", "no", 1);
#endif
        gst_init(nullptr, nullptr);
    }
    // GStreamer is shut down before the configuration folder's object goes, so the folder outlives
    // whatever could still use it.
    void TearDown() override {
        gst_deinit();
        delete config_;
    }

private:
    // A pointer because the folder is made in SetUp, not when the environment object is
    // constructed during static initialisation.
    hosttest::TempDir* config_ = nullptr;
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GstEnvironment);

// Shared by the probes of both sinks, which may run on different streaming threads; the lock
// covers their writes to the run. It lives on runPipeline's stack, so the probes must have stopped
// before that function returns.
struct Collector {
    std::mutex lock;
    PipelineRun* run;
    // Kept only to compare addresses, without a reference of its own; null when the pipeline has
    // no such sink.
    GstPad* other = nullptr;  // the pad of the fakesink "other"
};

// Flush events must be handled first, since only the remaining probe type carries a buffer. The
// probe always returns OK, so it observes the data without dropping or changing it.
GstPadProbeReturn collect(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& collector = *static_cast<Collector*>(data);
    std::lock_guard<std::mutex> lock(collector.lock);
    PipelineRun& run = *collector.run;
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) != 0) {
        // Frames that arrived before a flushing seek, such as the preroll frame, are discarded
        // here, so frames, times and the lit count all start again together. Each sink clears only
        // its own results.
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
            if (pad == collector.other) {
                run.otherFrames.clear();
            } else {
                run.frames.clear(), run.times.clear(), run.litFrames = 0;
            }
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    const bool known = caps != nullptr && gst_video_info_from_caps(&video, caps);
    if (caps != nullptr) gst_caps_unref(caps);
    GstVideoFrame frame;
    // A buffer without usable caps, in another format or that cannot be mapped adds no digest and
    // no time, so it shows up as a missing frame.
    if (!known || GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_BGRx ||
        !gst_video_frame_map(&frame, &video, buffer, GST_MAP_READ)) {
        return GST_PAD_PROBE_OK;
    }
    const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    if (pad == collector.other) {
        run.otherFrames.push_back(
            digestOf(pixels, GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame), stride));
        gst_video_frame_unmap(&frame);
        return GST_PAD_PROBE_OK;
    }
    run.width = GST_VIDEO_FRAME_WIDTH(&frame);
    run.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    run.frames.push_back(digestOf(pixels, run.width, run.height, stride));
    run.times.push_back(GST_BUFFER_PTS(buffer));
    bool lit = false;
    // Stops at the first pixel with a non-zero blue, green or red byte; a wholly black frame is
    // read to its end.
    for (int y = 0; y < run.height && !lit; ++y) {
        for (int x = 0; x < run.width && !lit; ++x) {
            const std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
            lit = (p[0] | p[1] | p[2]) != 0;
        }
    }
    run.litFrames += lit;
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// Waits for the bus to say the pipeline ended or failed.
void follow(GstElement* pipeline, PipelineRun& run, double timeoutSeconds) {
    GstBus* bus = gst_element_get_bus(pipeline);
    // One deadline for the whole wait: warnings do not extend it, as the time left is worked out
    // afresh for each message. On a timeout both ended and error stay unset, which is how a caller
    // can tell it from a failure.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * G_USEC_PER_SEC);
    while (!run.ended && run.error.empty()) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) break;
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, static_cast<GstClockTime>(left) * GST_USECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
        if (message == nullptr) break;
        // A pipeline posts end of stream only once all its sinks have reached it, so with two
        // sinks both sets of frames are complete.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            run.ended = true;
        } else {
            GError* error = nullptr;
            gchar* debug = nullptr;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                gst_message_parse_error(message, &error, &debug);
                run.error = error->message;
                // The name is copied into the run before the message, which holds the source, is
                // released.
                run.errorSource = GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
            } else {
                gst_message_parse_warning(message, &error, &debug);
                run.warnings.push_back(error->message);
            }
            g_clear_error(&error);
            g_free(debug);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

}  // namespace

// Each colour byte is xored in and the result multiplied, so the order of pixels counts as well as
// their values. Rows are found by stride and only width pixels of each are read, so padding never
// alters the digest: a padded video frame and a tightly packed picture with the same colours
// agree.
std::uint64_t digestOf(const std::uint8_t* bgrx, int width, int height, int stride) {
    std::uint64_t digest = 14695981039346656037ull;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bgrx + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) digest = (digest ^ row[4 * x + c]) * 1099511628211ull;
        }
    }
    return digest;
}

PipelineRun runPipeline(const std::string& description, const RunOptions& options) {
    PipelineRun run;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // The parser can return a pipeline and an error together; that too counts as failure, and the
    // partial pipeline is released.
    if (pipeline == nullptr || error != nullptr) {
        run.error = error != nullptr ? error->message : "the pipeline could not be made";
        g_clear_error(&error);
        if (pipeline != nullptr) gst_object_unref(pipeline);
        return run;
    }
    Collector collector{{}, &run};
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // playbin's sinks are its properties until it plays.
    if (out == nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "video-sink") != nullptr) {
        // g_object_get hands over a reference just as gst_bin_get_by_name does, so the loop below
        // can release either sink the same way.
        g_object_get(pipeline, "video-sink", &out, nullptr);
    }
    GstElement* other = gst_bin_get_by_name(GST_BIN(pipeline), "other");
    for (GstElement* sink : {out, other}) {
        if (sink == nullptr) continue;
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        // Set before this pad's probe is added, so the probe never takes the second sink for the
        // first.
        if (sink == other) collector.other = pad;
        gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          collect, &collector, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
    }
    // The seek waits for preroll, up to 30 seconds, because a pipeline can only be relied on to
    // seek once it is paused. If preroll does not succeed, no seek is made and the run plays from
    // the start.
    if (GST_CLOCK_TIME_IS_VALID(options.seekTo)) {
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (gst_element_get_state(pipeline, nullptr, nullptr, 30 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS) {
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    static_cast<gint64>(options.seekTo));
        }
    }
    run.started = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // After a refused state change the bus is still read, for at most 5 seconds, to collect the
    // error message that explains it.
    follow(pipeline, run, run.started == GST_STATE_CHANGE_FAILURE ? 5.0 : options.timeoutSeconds);
    // Going to NULL stops the streaming threads, so no probe can touch the collector or the run
    // once this function returns.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return run;
}

std::string pluginPath() { return SKELMIR_PLUGIN; }

// Both statics are initialised on the first call, folder before path because the lambda writes
// into it. If the command fails, the failure is recorded in the test that called first, and later
// calls return the same path without trying again.
std::string defaultSettings() {
    static hosttest::TempDir folder;
    static const std::string path = [] {
        const std::string file = folder.file("defaults.ini");
        const hosttest::RunResult r = hosttest::runSkelmir({"settings", file});
        if (r.exitCode != 0) ADD_FAILURE() << r.output;
        return file;
    }();
    return path;
}

// Reads the raw frames back in pieces of width * height * 4 bytes, so the size must match the one
// in args: 320x180 gives 230400 bytes a frame. A failed command is reported as a test failure, and
// whatever frames were written are still returned.
std::vector<std::vector<std::uint32_t>> renderPictures(const std::string& track, const std::vector<std::string>& args,
                                                       int width, int height) {
    hosttest::TempDir folder;
    const std::string rgb = folder.file("frames.rgb");
    std::vector<std::string> command = {"render",   track,        "-o",           folder.file("frames.y4m"),
                                        "-q",       "--plugin",   pluginPath(),   "--rgb-frames",
                                        rgb};
    // The test's own settings, unless the arguments name a design instead.
    if (std::find(args.begin(), args.end(), "--design") == args.end()) {
        command.insert(command.end(), {"--settings", defaultSettings()});
    }
    command.insert(command.end(), args.begin(), args.end());
    const hosttest::RunResult r = hosttest::runSkelmir(command);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(rgb, std::ios::binary);
    std::vector<std::vector<std::uint32_t>> pictures;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    // A last piece shorter than a frame fails the read and is not added.
    while (in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        std::vector<std::uint32_t> picture(bytes.size() / 4);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            // The first byte goes lowest and the fourth is dropped: bytes 10 20 30 ff in hex
            // become 0x00302010.
            picture[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16;
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Unpacks each pixel by shifts into blue, green, red order, independent of the machine's byte
// order. The fourth byte stays zero, which the digest does not read.
Digests renderFrames(const std::string& track, const std::vector<std::string>& args, int width, int height) {
    Digests digests;
    for (const auto& picture : renderPictures(track, args, width, height)) {
        std::vector<std::uint8_t> bgrx(picture.size() * 4);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            bgrx[4 * i] = static_cast<std::uint8_t>(picture[i]);
            bgrx[4 * i + 1] = static_cast<std::uint8_t>(picture[i] >> 8);
            bgrx[4 * i + 2] = static_cast<std::uint8_t>(picture[i] >> 16);
        }
        digests.push_back(digestOf(bgrx.data(), width, height, width * 4));
    }
    return digests;
}

hosttest::RunResult runGstTool(const std::string& commandLine) {
    std::string preload;
#ifdef SKELMIR_SANITIZER_RUNTIME
    // GStreamer's programs are not sanitized; the element is. The C++
    // library goes in with the runtime, which must find its functions (to
    // catch exceptions) when it starts.
    preload = "LD_PRELOAD=" + hosttest::quote(std::string(SKELMIR_SANITIZER_RUNTIME) + " libstdc++.so.6") + " ";
    const char* options = std::getenv("ASAN_OPTIONS");
    // The option is appended to the caller's own instead of replacing them; with none set, the
    // value is just ":fast_unwind_on_malloc=0".
    preload +=
        "ASAN_OPTIONS=" + hosttest::quote(std::string(options != nullptr ? options : "") + ":fast_unwind_on_malloc=0") +
        " ";
#endif
    // Without the sanitizer the prefix is empty and the command line runs as given.
    return hosttest::runShell(preload + commandLine);
}

std::string launchQuoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace gsttest
