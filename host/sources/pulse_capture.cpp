/*
 * Lists the sound server's capture devices and keeps one of them recording into a ring, both over
 * libpulse's threaded main loop. Listing is a blocking conversation: it holds the loop's lock,
 * asks a question, sleeps until a callback signals, then asks the next. Capturing is a chain of
 * callbacks instead: a ready context leads to a lookup, the lookup's answers lead to opening a
 * stream, and the stream's reads feed the ring. The flag for a first successful start splits the
 * error handling: before it, a failure wakes the waiting constructor, which throws; after it, the
 * failure is noted in the ring and a timer tries again.
 */
#include "host/sources/pulse_capture.h"

#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <cstring>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

// Long enough for a busy server, short enough that a missing one is
// reported within two seconds.
constexpr pa_usec_t kAnswerWithin = 1200 * PA_USEC_PER_MSEC;
// How often a lost device or server is looked for again.
constexpr pa_usec_t kRetryEvery = 300 * PA_USEC_PER_MSEC;

// An empty PULSE_SERVER counts as unset, so the message does not end in a blank server name.
std::string serverLabel() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server != nullptr && *server != '\0') return std::string("the sound server at ") + server;
    return "the sound server (PulseAudio, or PipeWire's PulseAudio server)";
}

// The 1.2 s is written out by hand and has to change together with kAnswerWithin (1200 ms).
std::string noAnswer() { return serverLabel() + " did not answer within 1.2 s"; }

// What to do when there is no server to ask.
std::string serverAdvice() {
    return "start it (pulseaudio, or pipewire with pipewire-pulse), point PULSE_SERVER at it, or pipe raw sound "
           "into `skelmir live -` (see `skelmir live --help`)";
}

// An empty text is not a number, which lets an empty device go on meaning the default output's
// monitor. A sign or a space makes it a name: "-1" is looked up by name.
bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<std::uint32_t> deviceNumber(const std::string& device) {
    if (!allDigits(device)) return std::nullopt;
    // Decimal, leading zeros and all; checked digit by digit, as no
    // standard reading stops at 32 bits.
    std::uint64_t value = 0;
    for (char c : device) {
        // The check after each digit keeps `value` at most 4294967294 before the next
        // multiplication, so the 64-bit sum cannot overflow however long the text is. "4294967295"
        // stands at 429496729 after nine digits, and the tenth takes it one past the limit, which
        // throws; "007" gives 7.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kLargestDeviceNumber) {
            throw usageError("--device " + device + ": a device's number is 0 to " +
                             std::to_string(kLargestDeviceNumber) + " (see --list-devices)");
        }
    }
    return static_cast<std::uint32_t>(value);
}

namespace {

// libpulse's timers take a wall-clock moment, not a delay, so the delay is added to the present
// time. The timer fires once, then stays allocated until time_free. Call it in the loop's thread
// or with its lock held.
pa_time_event* newTimer(pa_mainloop_api* api, pa_usec_t after, pa_time_event_cb_t callback, void* self) {
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), after);
    return api->time_new(api, &when, callback, self);
}

// Arms an existing timer again, whether it has fired or is still waiting, so its owner keeps a
// single event to free.
void restartTimer(pa_mainloop_api* api, pa_time_event* timer, pa_usec_t after) {
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), after);
    api->time_restart(timer, &when);
}

// The context takes its own copy of the properties, so the list is freed here. The caller owns the
// returned reference and has to unref it.
pa_context* newContext(pa_threaded_mainloop* loop) {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "skelmir");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "skelmir");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_context* context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "skelmir", props);
    pa_proplist_free(props);
    return context;
}

// A threaded main loop and a context connected to the server, for asking
// questions and waiting for the answers.
class Session {
public:
    Session() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) throw HostError("cannot start libpulse");
        // The lock stays held from here to the destructor, except while a wait sleeps. Callbacks
        // run during those sleeps, so the data they share with the waiting thread needs no lock of
        // its own.
        pa_threaded_mainloop_lock(loop_);
    }
    ~Session() {
        if (deadline_ != nullptr) api()->time_free(deadline_);
        if (context_ != nullptr) {
            // Disconnecting changes the context's state, which would call onState on a session
            // that is being torn down; the callback is therefore removed first.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        // The lock has to be released before the stop: stopping waits for the loop's thread to
        // end, and that thread needs the lock to get there.
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pa_mainloop_api* api() { return pa_threaded_mainloop_get_api(loop_); }
    pa_context* context() { return context_; }

    // Connects, or throws HostError saying why not.
    void connect() {
        // Armed once and not restarted, so the 1.2 s cover connecting and the later waits
        // together, not each question by itself.
        deadline_ = newTimer(api(), kAnswerWithin, &Session::onDeadline, this);
        context_ = newContext(loop_);
        pa_context_set_state_callback(context_, &Session::onState, this);
        // NOAUTOSPAWN keeps libpulse from starting a server by itself; a missing one is reported
        // instead.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) failToConnect();
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return;
            if (!PA_CONTEXT_IS_GOOD(state)) failToConnect();
            if (timedOut_) throw HostError(noAnswer() + "; " + serverAdvice());
            // A wake-up says only that something changed, so the state and the deadline are looked
            // at again after each one. No signal is lost between the look and the sleep, as the
            // lock is given up only by the wait itself.
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Waits for `operation` to finish; throws HostError if the server
    // went away or took too long meanwhile.
    void wait(pa_operation* operation) {
        // libpulse returns no operation when the request could not even be sent. Otherwise this
        // method takes over the reference and releases it below, also when it goes on to throw.
        if (operation == nullptr) failToConnect();
        // A list's callback signals once per entry, so waking up does not mean the answer is
        // complete; the operation's own state decides.
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !timedOut_) {
            pa_threaded_mainloop_wait(loop_);
        }
        pa_operation_unref(operation);
        if (timedOut_) throw HostError(noAnswer());
        // A lost connection cancels the operation, which ends the loop above just as an answer
        // does. The context's state tells the two apart.
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) failToConnect();
    }

    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

private:
    [[noreturn]] void failToConnect() {
        throw HostError("cannot reach " + serverLabel() + ": " + pa_strerror(pa_context_errno(context_)) + "; " +
                        serverAdvice());
    }
    static void onState(pa_context*, void* self) { static_cast<Session*>(self)->signal(); }
    // Runs in libpulse's thread, where an exception would have no one to catch it: it sets the
    // flag, and the waiting thread throws.
    static void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* session = static_cast<Session*>(self);
        session->timedOut_ = true;
        session->signal();
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* deadline_ = nullptr;
    bool timedOut_ = false;
};

// The default output and its monitor, by name.
struct Defaults {
    std::string sink;
    std::string monitor;
    Session* session = nullptr;
};

}  // namespace

std::string captureAdvice() {
    return "`skelmir live --list-devices` lists the capture devices, `--device NAME|N` picks one, and "
           "`parec -d @DEFAULT_MONITOR@ | skelmir live -` reads what parec records from standard input";
}

// Asks three questions in turn: the default output's name, that output's monitor, then the list of
// sources. The lambdas capture nothing because libpulse takes plain function pointers; their
// results travel through the `self` pointer.
std::vector<CaptureDevice> listCaptureDevices() {
    Session session;
    session.connect();
    Defaults defaults;
    defaults.session = &session;
    session.wait(pa_context_get_server_info(
        session.context(),
        [](pa_context*, const pa_server_info* info, void* self) {
            auto* d = static_cast<Defaults*>(self);
            // The server's strings last only as long as the callback, hence the copy.
            if (info != nullptr && info->default_sink_name != nullptr) d->sink = info->default_sink_name;
            d->session->signal();
        },
        &defaults));
    // Without a default output the devices are still listed, with none marked as the default.
    if (!defaults.sink.empty()) {
        session.wait(pa_context_get_sink_info_by_name(
            session.context(), defaults.sink.c_str(),
            [](pa_context*, const pa_sink_info* info, int, void* self) {
                auto* d = static_cast<Defaults*>(self);
                // This callback comes once with the output and again with a null `info` to end the
                // answer, so the null check is needed even when all goes well.
                if (info != nullptr && info->monitor_source_name != nullptr) d->monitor = info->monitor_source_name;
                d->session->signal();
            },
            &defaults));
    }
    struct Listing {
        std::vector<CaptureDevice> devices;
        Session* session;
    } listing{{}, &session};
    session.wait(pa_context_get_source_info_list(
        session.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* self) {
            auto* l = static_cast<Listing*>(self);
            // Entries come with `eol` 0; the closing call has another value and no entry.
            if (eol == 0 && info != nullptr) {
                CaptureDevice device;
                device.index = info->index;
                device.name = info->name != nullptr ? info->name : "";
                device.description = info->description != nullptr ? info->description : device.name;
                // A source that is no output's monitor, such as a microphone, has PA_INVALID_INDEX
                // here.
                device.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                device.rate = static_cast<int>(info->sample_spec.rate);
                device.channels = info->sample_spec.channels;
                l->devices.push_back(device);
            }
            l->session->signal();
        },
        &listing));
    // Marked after the listing, by comparing names. With no monitor found the name compared is
    // empty, which matches no device that has a name.
    for (CaptureDevice& device : listing.devices) device.byDefault = device.name == defaults.monitor;
    return listing.devices;
}

// The running capture. Everything here runs in libpulse's thread, or with
// its lock held; the window's thread only reads the ring.
struct PulseCapture::Link {
    // Written to from libpulse's thread until close() has returned, so the ring has to outlive the
    // capture.
    CaptureRing& ring;
    std::string wanted;  // what the user named; empty: the default output's monitor
    std::optional<std::uint32_t> number;  // the device's number, when `wanted` is one
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr;
    pa_time_event* deadline = nullptr;
    std::string source;       // the device being captured (or last captured)
    std::string description;  // its description
    // 0 until a device is first opened; fixed from then on.
    int rate = 0;
    bool running = false;    // set once capture has first started
    std::string startError;  // why it could not start
    // Set by close() so that nothing arms the retry timer again while it is being taken down.
    bool stopping = false;

    // deviceNumber throws for a number that is too large, and it does so before a loop or a thread
    // exists that would need cleaning up.
    Link(const std::string& device, CaptureRing& r) : ring(r), wanted(device), number(deviceNumber(device)) {}

    pa_mainloop_api* api() { return pa_threaded_mainloop_get_api(loop); }

    // Something stands in the way: before the start it is the error to
    // report; after it, capture waits and looks again.
    void fail(const std::string& why) {
        if (!running) {
            // The first reason is kept: later failures are often just its consequences. The signal
            // wakes the constructor, which waits for either this text or `running`.
            if (startError.empty()) startError = why;
            pa_threaded_mainloop_signal(loop, 0);
            return;
        }
        ring.setProblem(why);
        scheduleRetry();
    }

    std::string gone() const {
        return (description.empty() ? wanted : description) + " is gone; waiting for it to come back";
    }

    // There is one retry timer for the whole capture. Several failures in a row push the same
    // timer back to 300 ms from now instead of piling up attempts.
    void scheduleRetry() {
        if (stopping) return;
        if (retry == nullptr) {
            retry = newTimer(api(), kRetryEvery, &Link::onRetry, this);
        } else {
            restartTimer(api(), retry, kRetryEvery);
        }
    }

    // The callbacks go first, so that disconnecting does not report the stream as lost and start a
    // retry. A null `stream` is how the rest of Link knows that nothing is being captured, and it
    // makes a second call harmless.
    void dropStream() {
        if (stream == nullptr) return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void dropContext() {
        // The stream belongs to the context and has to go before it.
        dropStream();
        if (context == nullptr) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void connect() {
        // A context that failed cannot be connected again, so every attempt begins with a new one.
        dropContext();
        context = newContext(loop);
        pa_context_set_state_callback(context, &Link::onContextState, this);
        pa_context_set_subscribe_callback(context, &Link::onEvent, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) contextFailed();
    }

    void contextFailed() {
        // The error text is taken from the context, so it has to be read before dropContext
        // releases it.
        const std::string error = pa_strerror(pa_context_errno(context));
        dropContext();
        if (!running) {
            fail("cannot reach " + serverLabel() + ": " + error + "; " + serverAdvice());
        } else {
            fail("the sound server is gone; waiting for it to come back");
        }
    }

    static void onContextState(pa_context* c, void* self) {
        auto* link = static_cast<Link*>(self);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY:
                // Subscribing comes before the lookup, so a device that appears or a default that
                // changes while the lookup is under way is still announced. The answer is not
                // waited for; releasing the operation gives up only this reference.
                if (pa_operation* subscribed = pa_context_subscribe(
                        c,
                        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
                        nullptr, nullptr)) {
                    pa_operation_unref(subscribed);
                }
                link->resolve();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                link->contextFailed();
                break;
            default:
                break;
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
        auto* link = static_cast<Link*>(self);
        // The event type packs what changed and how it changed into one number; the two masks take
        // it apart.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // The default output changed (another one plugged in, or ours
        // removed): follow it. A device appeared: it may be the lost one.
        if ((facility == PA_SUBSCRIPTION_EVENT_SERVER && link->wanted.empty()) ||
            (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_NEW &&
             link->stream == nullptr)) {
            // This may well find the device already being captured; open() then leaves the stream
            // as it is.
            link->resolve();
        }
    }

    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* link = static_cast<Link*>(self);
        // A missing or failed context needs a new connection; a ready one without a stream only
        // needs the lookup again. If a stream has come up in the meantime the timer simply runs
        // out, as nothing here arms it again.
        if (link->context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(link->context))) {
            link->connect();
        } else if (pa_context_get_state(link->context) != PA_CONTEXT_READY) {
            link->scheduleRetry();  // still connecting
        } else if (link->stream == nullptr) {
            link->resolve();
        }
    }

    static void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* link = static_cast<Link*>(self);
        if (!link->running) link->fail(noAnswer() + "; " + serverAdvice());
    }

    // Stops everything; call without the lock.
    void close() {
        pa_threaded_mainloop_lock(loop);
        stopping = true;
        if (retry != nullptr) api()->time_free(retry);
        if (deadline != nullptr) api()->time_free(deadline);
        retry = deadline = nullptr;
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }

    // Finds the device to capture and opens it; asks the server in steps,
    // each answer arriving in a callback.
    void resolve() {
        // The context is null between a failed connection and the next retry, which looks the
        // device up again once it is connected.
        if (context == nullptr) return;
        pa_operation* operation = nullptr;
        // The default is asked for afresh each time, as it can change: server, then its default
        // output, then that output's monitor, then open().
        if (wanted.empty()) {
            operation = pa_context_get_server_info(context, &Link::onServerInfo, this);
        } else if (!running && number) {
            operation = pa_context_get_source_info_by_index(context, *number, &Link::onSourceInfo, this);
        } else {
            operation = pa_context_get_source_info_by_name(context, wanted.c_str(), &Link::onSourceInfo, this);
        }
        if (operation != nullptr) pa_operation_unref(operation);
    }

    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self) {
        auto* link = static_cast<Link*>(self);
        if (info == nullptr || info->default_sink_name == nullptr || *info->default_sink_name == '\0') {
            // A stream that is still running is kept when the default output is briefly unknown;
            // it reports its own end through onStreamState.
            if (link->stream == nullptr) {
                link->fail(link->running ? link->gone()
                                         : "the sound server has no default output to capture; " + captureAdvice());
            }
            return;
        }
        pa_operation* operation = pa_context_get_sink_info_by_name(c, info->default_sink_name, &Link::onSinkInfo, self);
        if (operation != nullptr) pa_operation_unref(operation);
    }

    static void onSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self) {
        auto* link = static_cast<Link*>(self);
        // A positive `eol` only closes an answer already dealt with. A failed lookup has a
        // negative one and a null `info`, and so goes on to the error branch.
        if (eol > 0) return;
        if (info == nullptr || info->monitor_source_name == nullptr) {
            if (link->stream == nullptr) {
                link->fail(link->running ? link->gone()
                                         : "the default output has no monitor to capture; " + captureAdvice());
            }
            return;
        }
        pa_operation* operation =
            pa_context_get_source_info_by_name(c, info->monitor_source_name, &Link::onSourceInfo, self);
        if (operation != nullptr) pa_operation_unref(operation);
    }

    // Ends the lookup by default, by number and by name. Only a name gets a second try as an
    // output: with `--device speakers` and no such source, the output "speakers" is asked for and
    // its monitor opened.
    static void onSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* self) {
        auto* link = static_cast<Link*>(self);
        if (eol > 0) return;
        if (info != nullptr) {
            link->open(*info);
            return;
        }
        // Not a capture device: it may be an output, whose monitor is meant.
        if (!link->wanted.empty() && !allDigits(link->wanted)) {
            pa_operation* operation =
                pa_context_get_sink_info_by_name(c, link->wanted.c_str(), &Link::onNamedSinkInfo, self);
            if (operation != nullptr) pa_operation_unref(operation);
            return;
        }
        link->noSuchDevice();
    }

    static void onNamedSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self) {
        auto* link = static_cast<Link*>(self);
        if (eol > 0) return;
        if (info == nullptr || info->monitor_source_name == nullptr) {
            link->noSuchDevice();
            return;
        }
        pa_operation* operation =
            pa_context_get_source_info_by_name(c, info->monitor_source_name, &Link::onMonitorInfo, self);
        if (operation != nullptr) pa_operation_unref(operation);
    }

    // Kept apart from onSourceInfo, whose failure branch asks for the named output: a monitor that
    // cannot be found would send the lookup round in circles.
    static void onMonitorInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* link = static_cast<Link*>(self);
        if (eol > 0) return;
        if (info != nullptr) {
            link->open(*info);
        } else {
            link->noSuchDevice();
        }
    }

    void noSuchDevice() {
        // A failed lookup does not disturb a capture that is still running.
        if (stream != nullptr) return;
        if (running) {
            fail(gone());
        } else {
            fail("the sound server has no capture device " + std::string(allDigits(wanted) ? "number " : "named ") +
                 wanted + "; " + captureAdvice());
        }
    }

    void open(const pa_source_info& info) {
        // Lookups are repeated on server events, so the same device often comes back; reopening it
        // would leave a gap in the sound.
        if (stream != nullptr && source == info.name) return;
        dropStream();
        // A number is the server's for this run of it only: from now on the
        // device is followed by name.
        if (!wanted.empty() && !running) wanted = info.name;
        // Only the first device sets the rate. If it runs at 48000 Hz and a later one at 44100 Hz,
        // the stream is still asked for at 48000 and the server converts. This is what lets
        // sampleRate() promise one value.
        if (rate == 0) rate = static_cast<int>(info.sample_spec.rate);
        source = info.name;
        description = info.description != nullptr ? info.description : info.name;

        // Two channels of 32-bit floats whatever the device has, 8 bytes a frame; onRead counts on
        // this layout.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate), 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        stream = pa_stream_new(context, "skelmir live", &spec, &map);
        if (stream == nullptr) {
            fail("cannot capture " + description + ": " + pa_strerror(pa_context_errno(context)));
            return;
        }
        pa_stream_set_state_callback(stream, &Link::onStreamState, this);
        pa_stream_set_read_callback(stream, &Link::onRead, this);
        pa_buffer_attr attr;
        // Filling with 0xff sets each 32-bit field to its largest value, which libpulse reads as
        // "choose for me".
        std::memset(&attr, 0xff, sizeof attr);  // the server's choice for all but the fragment
        // At 48000 Hz, 5 ms are 240 frames of 8 bytes: 1920 bytes.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kCaptureFragmentMs * PA_USEC_PER_MSEC, &spec));
        // Never moved to another device when this one goes: the microphone
        // is no stand-in for the output's monitor.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, info.name, &attr, flags) < 0) {
            const std::string error = pa_strerror(pa_context_errno(context));
            // Dropped before fail(), so that the retry finds no stream and looks the device up
            // again. The error is read before that, while it is still the one from this attempt.
            dropStream();
            fail("cannot capture " + description + ": " + error);
        }
    }

    static void onStreamState(pa_stream* s, void* self) {
        auto* link = static_cast<Link*>(self);
        switch (pa_stream_get_state(s)) {
            case PA_STREAM_READY:
                // Reached on the first start and on each return of a device. The ring is told each
                // time; the signal matters only to the constructor waiting for the first.
                link->running = true;
                link->ring.setCapturing(link->description, link->source);
                pa_threaded_mainloop_signal(link->loop, 0);
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED: {
                // Read before the stream is dropped, for the same reason as in open().
                const std::string error = pa_strerror(pa_context_errno(link->context));
                link->dropStream();
                link->fail(link->running ? link->gone() : "cannot capture " + link->description + ": " + error);
                break;
            }
            default:
                break;
        }
    }

    static void onRead(pa_stream* s, size_t, void* self) {
        auto* link = static_cast<Link*>(self);
        // One call may find several fragments waiting; they are all taken now, which keeps the
        // delay from building up.
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            // No bytes means the buffer is empty, and there is then nothing to drop. A hole is
            // different: it has a length but no data.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            const auto frames = static_cast<std::int64_t>(bytes / (2 * sizeof(float)));
            // A hole in the stream (data lost on the way) reads as silence.
            if (data != nullptr) {
                link->ring.write(static_cast<const float*>(data), frames);
            } else {
                link->ring.writeSilence(frames);
            }
            // The data stays valid until this call, so it comes after the write. Without it the
            // next peek would return the same fragment again.
            pa_stream_drop(s);
        }
    }
};

PulseCapture::PulseCapture(const std::string& device, CaptureRing& ring) : link_(std::make_unique<Link>(device, ring)) {
    Link& link = *link_;
    link.loop = pa_threaded_mainloop_new();
    if (link.loop == nullptr) throw HostError("cannot start libpulse");
    pa_threaded_mainloop_set_name(link.loop, "skelmir-capture");
    if (pa_threaded_mainloop_start(link.loop) < 0) {
        pa_threaded_mainloop_free(link.loop);
        throw HostError("cannot start libpulse");
    }
    pa_threaded_mainloop_lock(link.loop);
    // Armed before connecting, so a server that accepts the connection but stays silent still ends
    // the wait below: onDeadline fills in `startError`.
    link.deadline = newTimer(link.api(), kAnswerWithin, &Link::onDeadline, &link);
    link.connect();
    while (!link.running && link.startError.empty()) pa_threaded_mainloop_wait(link.loop);
    link.api()->time_free(link.deadline);
    // Cleared so that close() does not free the timer a second time.
    link.deadline = nullptr;
    // Copied while the lock is held, as libpulse's thread may write to it.
    const std::string error = link.startError;
    pa_threaded_mainloop_unlock(link.loop);
    if (!error.empty()) {
        // A constructor that throws gets no destructor call, so the thread and the connection are
        // taken down here.
        link.close();
        throw HostError(error);
    }
}

PulseCapture::~PulseCapture() { link_->close(); }

// Read without the lock: the rate is set before the constructor returns and does not change
// afterwards.
int PulseCapture::sampleRate() const { return link_->rate; }

}  // namespace skelmir::host
