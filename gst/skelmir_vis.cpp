#include "gst/skelmir_vis.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "gst/element_options.h"
#include "gst/frame_output.h"
#include "gst/vis_host.h"
#include "host/analysis/frame_analysis.h"
#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/picture/picture_size.h"
#include "host/session/plugin_loader.h"

GST_DEBUG_CATEGORY_STATIC(skelmir_vis_debug);
#define GST_CAT_DEFAULT skelmir_vis_debug

namespace {

using skelmir::gst::ElementOptions;
using skelmir::gst::FrameOutput;
using skelmir::gst::VisHost;
using skelmir::host::HostError;

enum Property { kPropPlugin = 1, kPropSettings, kPropDesign, kPropDecay, kPropSeed, kPropDrawSize };

// What the element keeps besides GObject's fields.
struct State {
    // The properties, set from the application's thread.
    std::mutex optionsLock;
    ElementOptions options;

    // From READY on. Used by the thread that changes the state while the
    // pads are inactive, then by the streaming thread.
    std::unique_ptr<VisHost> host;
    std::unique_ptr<FrameOutput> output;

    // The base class's own handlers of the sink pad, which ours wrap.
    GstPadChainFunction baseChain = nullptr;
    GstPadEventFunction baseEvent = nullptr;

    GstSegment segment{};
    GstMemory* block = nullptr;  // the silent block handed to the base class for each frame
    int fpsNumerator = 0, fpsDenominator = 1;
    bool restartDue = true;                       // the plug-in starts afresh on the streaming thread
    bool anchored = false;                        // the stream's first sample has come
    GstClockTime anchor = 0;                      // its time
    bool drawn = false;                           // the base class drew the frame in hand
    double decay = skelmir::host::kDefaultDecay;  // the last good value drawn with
};

}  // namespace

struct _SkelmirVis {
    GstAudioVisualizer parent;
    State* state;
};

G_DEFINE_TYPE(SkelmirVis, skelmir_vis, GST_TYPE_AUDIO_VISUALIZER)

namespace {

State& stateOf(gpointer element) { return *SKELMIR_VIS(element)->state; }

// The session's notes and warnings, said where a GStreamer application
// looks: the debug log, and warnings on the bus too.
void toElement(void* context, skelmir::host::LogKind kind, const std::string& text) {
    auto* self = static_cast<SkelmirVis*>(context);
    switch (kind) {
        case skelmir::host::LogKind::Note:
            GST_INFO_OBJECT(self, "%s", text.c_str());
            break;
        case skelmir::host::LogKind::Warning:
            GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("%s", text.c_str()), (nullptr));
            break;
        case skelmir::host::LogKind::Error:
            GST_ERROR_OBJECT(self, "%s", text.c_str());
            break;
    }
}

class LogToElement {
public:
    explicit LogToElement(SkelmirVis* self) { skelmir::host::setThreadLogSink(toElement, self); }
    ~LogToElement() { skelmir::host::setThreadLogSink(nullptr, nullptr); }
    LogToElement(const LogToElement&) = delete;
    LogToElement& operator=(const LogToElement&) = delete;
};

// A fault: an error on the bus, its text naming the file or the property
// and the problem.
void postError(SkelmirVis* self, const HostError& e) {
    if (e.exitCode() == skelmir::host::kExitUsage) {
        GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", e.what()), (nullptr));
    } else {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", e.what()), (nullptr));
    }
}

// NULL to READY: the plug-in and its settings, as the properties say.
gboolean start(SkelmirVis* self) {
    State& st = *self->state;
    ElementOptions options;
    {
        std::lock_guard<std::mutex> lock(st.optionsLock);
        options = st.options;
    }
    LogToElement log(self);
    try {
        st.host = std::make_unique<VisHost>(options);
        // A design's own decay, unless the property was set.
        st.decay = decayOf(options);
    } catch (const HostError& e) {
        postError(self, e);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(st.optionsLock);
    st.options.decay = st.decay;
    return TRUE;
}

// The decay to draw with: the property, unless it was set to a value that
// is none while playing (then a warning, and the last good one).
double decayNow(SkelmirVis* self) {
    State& st = *self->state;
    double decay;
    {
        std::lock_guard<std::mutex> lock(st.optionsLock);
        decay = st.options.decay;
    }
    if (decay == st.decay) return decay;
    try {
        skelmir::gst::checkDecay(decay);
        st.decay = decay;
    } catch (const HostError& e) {
        GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("%s; the decay stays %g", e.what(), st.decay), (nullptr));
        std::lock_guard<std::mutex> lock(st.optionsLock);
        st.options.decay = st.decay;
    }
    return st.decay;
}

int rateOf(GstAudioVisualizer* scope) { return GST_AUDIO_INFO_RATE(&scope->ainfo); }

// The time of frame n, and of sample s, of the stream since its first sample.
GstClockTime frameTime(const State& st, std::int64_t frame) {
    return st.anchor + gst_util_uint64_scale(static_cast<guint64>(frame), GST_SECOND * st.fpsDenominator,
                                             static_cast<guint64>(st.fpsNumerator));
}

GstClockTime sampleTime(const State& st, std::int64_t sample, int rate) {
    return st.anchor + gst_util_uint64_scale_int(static_cast<guint64>(sample), GST_SECOND, rate);
}

// Every frame whose sound is whole, each through the base class: a silent
// block stamped with the frame's time, which the base class hands to
// render() (or drops, when the frame would be late).
GstFlowReturn drawWholeFrames(SkelmirVis* self, GstPad* pad, GstObject* parent) {
    State& st = *self->state;
    while (st.host->sound().ready()) {
        GstBuffer* block = gst_buffer_new();
        gst_buffer_append_memory(block, gst_memory_ref(st.block));
        GST_BUFFER_PTS(block) = frameTime(st, st.host->sound().next());
        // The base class keeps its last block; this one replaces it.
        GST_BUFFER_FLAG_SET(block, GST_BUFFER_FLAG_DISCONT);
        st.drawn = false;
        const GstFlowReturn ret = st.baseChain(pad, parent, block);
        if (!st.drawn) st.host->sound().advance();
        if (ret != GST_FLOW_OK) return ret;
    }
    return GST_FLOW_OK;
}

// The frames of the sound so far, then frames count afresh from the next
// sample (a seek, a new segment, a jump in time).
void startOver(SkelmirVis* self, GstPad* pad, GstObject* parent) {
    State& st = *self->state;
    if (!st.anchored) return;
    st.host->sound().end();
    drawWholeFrames(self, pad, parent);
    st.host->resync();
    st.anchored = false;
}

GstFlowReturn chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    auto* self = SKELMIR_VIS(parent);
    auto* scope = GST_AUDIO_VISUALIZER(parent);
    State& st = *self->state;
    if (!st.host || !st.host->configured()) {
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    const int rate = rateOf(scope);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (st.anchored && GST_BUFFER_IS_DISCONT(buffer) && GST_CLOCK_TIME_IS_VALID(pts)) {
        // Sound lost or skipped: more than a frame's worth off the samples' own count.
        const GstClockTime expected = sampleTime(st, st.host->sound().samples(), rate);
        const GstClockTime frame = gst_util_uint64_scale_int(GST_SECOND, st.fpsDenominator, st.fpsNumerator);
        if ((pts > expected ? pts - expected : expected - pts) > frame) startOver(self, pad, parent);
    }
    if (!st.anchored) {
        st.anchor = GST_CLOCK_TIME_IS_VALID(pts) ? pts : (st.segment.format == GST_FORMAT_TIME ? st.segment.start : 0);
        st.anchored = true;
    }
    if (st.restartDue) {
        LogToElement log(self);
        try {
            st.host->restart();
        } catch (const HostError& e) {
            postError(self, e);
            gst_buffer_unref(buffer);
            return GST_FLOW_ERROR;
        }
        st.restartDue = false;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("cannot read a buffer of sound"), (nullptr));
        return GST_FLOW_ERROR;
    }
    const int bytesPerFrame = GST_AUDIO_INFO_BPF(&scope->ainfo);
    st.host->sound().append(map.data, static_cast<std::int64_t>(map.size / bytesPerFrame));
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return drawWholeFrames(self, pad, parent);
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = SKELMIR_VIS(parent);
    State& st = *self->state;
    const bool streaming = st.host && st.host->configured();
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
            // As render does at a track's end: frames until every sample is covered.
            if (streaming && st.anchored) {
                st.host->sound().end();
                drawWholeFrames(self, pad, parent);
            }
            break;
        case GST_EVENT_FLUSH_STOP:
            // A seek: the picture starts afresh from the new place.
            if (streaming) st.host->resync();
            st.anchored = false;
            st.restartDue = true;
            break;
        case GST_EVENT_SEGMENT:
            if (streaming) startOver(self, pad, parent);
            gst_event_copy_segment(event, &st.segment);
            break;
        default:
            break;
    }
    return st.baseEvent(pad, parent, event);
}

// The formats are known (or changed): the engine for them.
gboolean setup(GstAudioVisualizer* scope) {
    auto* self = SKELMIR_VIS(scope);
    State& st = *self->state;
    if (!st.host) return FALSE;
    const GstVideoInfo& video = scope->vinfo;
    if (GST_VIDEO_INFO_FPS_N(&video) <= 0 || GST_VIDEO_INFO_FPS_D(&video) <= 0) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("skelmirvis needs a fixed frame rate"), (nullptr));
        return FALSE;
    }
    skelmir::host::RawFormat sound;
    sound.rate = rateOf(scope);
    sound.channels = GST_AUDIO_INFO_CHANNELS(&scope->ainfo);
    sound.encoding = GST_AUDIO_INFO_FORMAT(&scope->ainfo) == GST_AUDIO_FORMAT_F32LE ? skelmir::host::RawEncoding::F32LE
                                                                                    : skelmir::host::RawEncoding::S16LE;
    const skelmir::host::Size output{GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video)};
    LogToElement log(self);
    try {
        if (st.host->configure(sound, output, GST_VIDEO_INFO_FPS_N(&video), GST_VIDEO_INFO_FPS_D(&video))) {
            st.anchored = false;
        }
    } catch (const HostError& e) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("%s", e.what()), (nullptr));
        return FALSE;
    }
    st.fpsNumerator = GST_VIDEO_INFO_FPS_N(&video);
    st.fpsDenominator = GST_VIDEO_INFO_FPS_D(&video);
    st.output = std::make_unique<FrameOutput>(st.host->drawSize(), video);
    // The base class's latency counts the sound the element holds back.
    scope->req_spf = static_cast<guint>(st.host->reach());
    const gsize bytes = scope->req_spf * static_cast<gsize>(GST_AUDIO_INFO_BPF(&scope->ainfo));
    if (st.block != nullptr) gst_memory_unref(st.block);
    st.block = gst_allocator_alloc(nullptr, bytes, nullptr);
    GstMapInfo map;
    if (gst_memory_map(st.block, &map, GST_MAP_WRITE)) {
        std::memset(map.data, 0, map.size);
        gst_memory_unmap(st.block, &map);
    }
    GST_INFO_OBJECT(self, "drawing at %dx%d for %dx%d at %d/%d frames a second", st.host->drawSize().width,
                    st.host->drawSize().height, output.width, output.height, st.fpsNumerator, st.fpsDenominator);
    return TRUE;
}

// Called by the base class with the block of one frame.
gboolean render(GstAudioVisualizer* scope, GstBuffer* audio, GstVideoFrame* video) {
    (void)audio;
    auto* self = SKELMIR_VIS(scope);
    State& st = *self->state;
    VisHost& host = *st.host;
    const GstClockTime moment = sampleTime(st, host.sound().moment(), rateOf(scope));
    GstClockTime streamTime = GST_CLOCK_TIME_NONE;
    if (st.segment.format == GST_FORMAT_TIME)
        streamTime = gst_segment_to_stream_time(&st.segment, GST_FORMAT_TIME, moment);
    if (!GST_CLOCK_TIME_IS_VALID(streamTime)) streamTime = moment;
    host.drawNext(static_cast<std::uint32_t>(streamTime / GST_MSECOND), decayNow(self));
    st.output->write(host.picture(), video);
    st.drawn = true;
    return TRUE;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    auto* self = SKELMIR_VIS(element);
    State& st = *self->state;
    switch (transition) {
        case GST_STATE_CHANGE_NULL_TO_READY:
            if (!start(self)) return GST_STATE_CHANGE_FAILURE;
            break;
        case GST_STATE_CHANGE_READY_TO_PAUSED:
            st.restartDue = true;
            st.anchored = false;
            gst_segment_init(&st.segment, GST_FORMAT_TIME);
            break;
        default:
            break;
    }
    const GstStateChangeReturn ret = GST_ELEMENT_CLASS(skelmir_vis_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        st.output.reset();
        st.host.reset();
        if (st.block != nullptr) gst_memory_unref(st.block);
        st.block = nullptr;
    }
    return ret;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    State& st = stateOf(object);
    std::lock_guard<std::mutex> lock(st.optionsLock);
    auto text = [value] {
        const char* given = g_value_get_string(value);
        return std::string(given != nullptr ? given : "");
    };
    switch (id) {
        case kPropPlugin:
            st.options.plugin = text();
            break;
        case kPropSettings:
            st.options.settings = text();
            break;
        case kPropDesign:
            st.options.design = text();
            break;
        case kPropDecay:
            st.options.decay = g_value_get_double(value);
            st.options.decayGiven = true;
            break;
        case kPropSeed:
            st.options.seed = g_value_get_int64(value);
            break;
        case kPropDrawSize:
            st.options.drawSize = text();
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
            break;
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    State& st = stateOf(object);
    std::lock_guard<std::mutex> lock(st.optionsLock);
    switch (id) {
        case kPropPlugin:
            g_value_set_string(value, st.options.plugin.c_str());
            break;
        case kPropSettings:
            g_value_set_string(value, st.options.settings.c_str());
            break;
        case kPropDesign:
            g_value_set_string(value, st.options.design.c_str());
            break;
        case kPropDecay:
            g_value_set_double(value, st.options.decay);
            break;
        case kPropSeed:
            g_value_set_int64(value, st.options.seed);
            break;
        case kPropDrawSize:
            g_value_set_string(value, st.options.drawSize.c_str());
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
            break;
    }
}

void constructed(GObject* object) {
    G_OBJECT_CLASS(skelmir_vis_parent_class)->constructed(object);
    // The element fades with its own decay, the host's; the base class's
    // shading would only be work thrown away.
    g_object_set(object, "shader", 0 /* GST_AUDIO_VISUALIZER_SHADER_NONE */, nullptr);
}

void finalize(GObject* object) {
    State* st = SKELMIR_VIS(object)->state;
    if (st->block != nullptr) gst_memory_unref(st->block);
    delete st;
    G_OBJECT_CLASS(skelmir_vis_parent_class)->finalize(object);
}

std::string sinkCaps() {
    return "audio/x-raw, format = (string) { S16LE, F32LE }, layout = (string) interleaved, rate = (int) [ " +
           std::to_string(skelmir::host::FrameAnalysis::kLowestRate) + ", " +
           std::to_string(skelmir::host::FrameAnalysis::kHighestRate) + " ], channels = (int) [ 1, 2 ]";
}

std::string sourceCaps() {
    const std::string side = "(int) [ " + std::to_string(skelmir::host::kSmallestSide) + ", " +
                             std::to_string(skelmir::host::kLargestSide) + " ]";
    return std::string("video/x-raw, format = (string) ") + skelmir::gst::kPictureFormatName + ", width = " + side +
           ", height = " + side +
           ", framerate = (fraction) [ 1/2147483647, 2147483647/1 ], pixel-aspect-ratio = (fraction) 1/1";
}

constexpr auto kAtStart =
    static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
constexpr auto kAnyTime = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_PLAYING | GST_PARAM_CONTROLLABLE);

}  // namespace

static void skelmir_vis_class_init(SkelmirVisClass* klass) {
    GST_DEBUG_CATEGORY_INIT(skelmir_vis_debug, "skelmirvis", 0, "Skelmir visualization");
    auto* objects = G_OBJECT_CLASS(klass);
    objects->set_property = setProperty;
    objects->get_property = getProperty;
    objects->constructed = constructed;
    objects->finalize = finalize;

    // Numbers take any value here and are checked when the element starts,
    // so that a bad one fails the state change with a message on the bus
    // (GObject's own range check would only print a warning and keep the
    // old value).
    static const std::string installed = skelmir::host::installedPlugin();
    g_object_class_install_property(
        objects, kPropPlugin,
        g_param_spec_string("plugin", "Plug-in file", "The plug-in file Skelmir.svp", installed.c_str(), kAtStart));
    g_object_class_install_property(
        objects, kPropSettings,
        g_param_spec_string("settings", "Settings file",
                            "Its settings file (default: $XDG_CONFIG_HOME/skelmir/Skelmir.ini, created on first use)",
                            "", kAtStart));
    g_object_class_install_property(
        objects, kPropDesign,
        g_param_spec_string("design", "Design",
                            "A design to draw, as skelmir --design takes it: a name (your designs, then the "
                            "gallery's: skelmir designs lists them) or a design file; its decay is used unless "
                            "decay is set",
                            "", kAtStart));
    g_object_class_install_property(
        objects, kPropDecay,
        g_param_spec_double("decay", "Decay",
                            "Brightness a pixel keeps from one frame to the next, 0 to 1 (0 clears to black)",
                            -G_MAXDOUBLE, G_MAXDOUBLE, skelmir::host::kDefaultDecay, kAnyTime));
    g_object_class_install_property(
        objects, kPropSeed,
        g_param_spec_int64("seed", "Seed",
                           "Seed of the plug-in's random draws, 0 to 4294967295, so that the same sound, settings, "
                           "size and seed give the same frames as skelmir render --seed; -1: the clock, as in a "
                           "player",
                           G_MININT64, G_MAXINT64, skelmir::gst::kClockSeed, kAtStart));
    g_object_class_install_property(
        objects, kPropDrawSize,
        g_param_spec_string("draw-size", "Draw size",
                            "Where the plug-in draws: auto (outputs of 750 rows and more are drawn at 720 rows and "
                            "scaled up, so that the flares keep their shape), native (the output's size), or "
                            "WIDTHxHEIGHT of the output's shape",
                            "auto", kAtStart));

    auto* elements = GST_ELEMENT_CLASS(klass);
    elements->change_state = changeState;
    gst_element_class_set_static_metadata(elements, "Skelmir Arc", "Visualization",
                                          "Fractal point clouds drawn to the music by the Skelmir plug-in",
                                          "The Skelmir developers <skelmir@example.org>");
    for (const auto& [name, direction, caps] :
         {std::tuple{"sink", GST_PAD_SINK, sinkCaps()}, std::tuple{"src", GST_PAD_SRC, sourceCaps()}}) {
        GstCaps* parsed = gst_caps_from_string(caps.c_str());
        gst_element_class_add_pad_template(elements, gst_pad_template_new(name, direction, GST_PAD_ALWAYS, parsed));
        gst_caps_unref(parsed);
    }

    auto* visualizers = GST_AUDIO_VISUALIZER_CLASS(klass);
    visualizers->setup = setup;
    visualizers->render = render;
}

static void skelmir_vis_init(SkelmirVis* self) {
    self->state = new State;
    State& st = *self->state;
    st.options.plugin = skelmir::host::installedPlugin();
    gst_segment_init(&st.segment, GST_FORMAT_TIME);
    // The base class made the pads; ours wrap its handlers of the sink pad.
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
    st.baseChain = GST_PAD_CHAINFUNC(sink);
    st.baseEvent = GST_PAD_EVENTFUNC(sink);
    gst_pad_set_chain_function(sink, chain);
    gst_pad_set_event_function(sink, sinkEvent);
    gst_object_unref(sink);
}
