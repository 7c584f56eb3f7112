// skelmir-live-latency: the other half of bench/live_latency.sh.
//
//   skelmir-live-latency play CLICKS.txt [--count N] [--every S]
//     plays a click train into the default output of the sound server
//     (PULSE_SERVER) and writes, for each click, the steady-clock time in ns
//     at which its first sample reaches the output's monitor;
//   skelmir-live-latency match CLICKS.txt FRAMES.log
//     pairs each click with the first frame of `skelmir live --frame-log`
//     drawn from it, and prints the latencies.
//
// When a click reaches the monitor: a sample written now is played after the
// stream's latency (what it holds plus what the output holds); the output
// hands it to its monitor when it renders it, which it does as far ahead of
// playing it as its own latency, so the click reaches the monitor at
//   now + stream latency - output latency.
#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 220;               // frames a write, 5 ms
constexpr int kClickFrames = kRate / 50;  // 20 ms
// A frame shows a click when its loudest spectrum byte passes the level at
// which the plug-in starts to draw.
constexpr int kLit = 10;

long long monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "skelmir-live-latency: %s\n", message.c_str());
    std::exit(1);
}

struct Player {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
};

void signalLoop(void* self) { pa_threaded_mainloop_signal(static_cast<Player*>(self)->loop, 0); }

int play(const std::string& out, int count, double every) {
    Player p;
    p.loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(p.loop);
    pa_threaded_mainloop_lock(p.loop);
    p.context = pa_context_new(pa_threaded_mainloop_get_api(p.loop), "skelmir-live-latency");
    pa_context_set_state_callback(
        p.context, [](pa_context*, void* self) { signalLoop(self); }, &p);
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) die("cannot connect");
    while (pa_context_get_state(p.context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(p.context))) die("cannot reach the sound server");
        pa_threaded_mainloop_wait(p.loop);
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 2};
    p.stream = pa_stream_new(p.context, "clicks", &spec, nullptr);
    pa_stream_set_state_callback(
        p.stream, [](pa_stream*, void* self) { signalLoop(self); }, &p);
    pa_stream_set_write_callback(
        p.stream, [](pa_stream*, size_t, void* self) { signalLoop(self); }, &p);
    pa_stream_set_latency_update_callback(
        p.stream, [](pa_stream*, void* self) { signalLoop(self); }, &p);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &spec));
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(5 * PA_USEC_PER_MSEC, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(p.stream, nullptr, &attr, flags, nullptr, nullptr) < 0) die("cannot play");
    while (pa_stream_get_state(p.stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(p.stream))) die("cannot play");
        pa_threaded_mainloop_wait(p.loop);
    }

    // Half a second of silence first, so timing is settled before the clicks.
    const auto spacing = static_cast<long long>(every * kRate);
    const long long lead = kRate / 2;
    const long long total = lead + spacing * count;
    std::vector<long long> clickAt;  // frames
    for (int i = 0; i < count; ++i) clickAt.push_back(lead + spacing * i);
    std::vector<float> block(kBlock * 2);
    std::FILE* file = std::fopen(out.c_str(), "w");
    if (file == nullptr) die("cannot write " + out);
    std::uint32_t seed = 1;
    for (long long sent = 0; sent < total;) {
        if (pa_stream_writable_size(p.stream) < block.size() * sizeof(float)) {
            pa_threaded_mainloop_wait(p.loop);
            continue;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(p.stream, &latency, &negative) < 0) {
            pa_threaded_mainloop_wait(p.loop);
            continue;
        }
        const pa_timing_info* timing = pa_stream_get_timing_info(p.stream);
        const long long now = monotonicNs();
        const long long ahead = negative ? 0 : static_cast<long long>(latency);
        const long long sinkAhead = timing != nullptr ? static_cast<long long>(timing->sink_usec) : 0;
        for (int i = 0; i < kBlock; ++i) {
            const long long frame = sent + i;
            float v = 0.0f;
            for (long long c : clickAt) {
                if (frame >= c && frame < c + kClickFrames) {
                    seed = seed * 1664525u + 1013904223u;
                    v = 0.8f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                }
                if (frame == c) {
                    const long long reaches = now + (ahead - sinkAhead) * 1000 + i * 1000000000LL / kRate;
                    std::fprintf(file, "%lld %lld\n", reaches, sinkAhead);
                }
            }
            block[2 * i] = block[2 * i + 1] = v;
        }
        pa_stream_write(p.stream, block.data(), block.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        sent += kBlock;
    }
    std::fclose(file);
    pa_operation* drain = pa_stream_drain(
        p.stream, [](pa_stream*, int, void* self) { signalLoop(self); }, &p);
    while (pa_operation_get_state(drain) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(p.loop);
    pa_operation_unref(drain);
    pa_stream_disconnect(p.stream);
    pa_stream_unref(p.stream);
    pa_context_disconnect(p.context);
    pa_context_unref(p.context);
    pa_threaded_mainloop_unlock(p.loop);
    pa_threaded_mainloop_stop(p.loop);
    pa_threaded_mainloop_free(p.loop);
    return 0;
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::min<double>(v.size() - 1, std::floor(q * (v.size() - 1) + 0.5)))];
}

int match(const std::string& clicksPath, const std::string& framesPath) {
    std::vector<std::pair<long long, long long>> clicks;
    std::ifstream clicksIn(clicksPath);
    for (long long t, sink; clicksIn >> t >> sink;) clicks.emplace_back(t, sink);
    std::vector<std::pair<long long, int>> frames;
    std::ifstream framesIn(framesPath);
    for (long long t; framesIn >> t;) {
        int level = 0;
        framesIn >> level;
        frames.emplace_back(t, level);
    }
    if (clicks.empty() || frames.empty()) die("nothing to match: " + clicksPath + ", " + framesPath);
    std::vector<double> latencies, gaps, sinkAhead;
    int missed = 0, early = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) gaps.push_back((frames[i].first - frames[i - 1].first) / 1e6);
    for (const auto& [at, sink] : clicks) {
        sinkAhead.push_back(sink / 1000.0);
        // The first lit frame from 20 ms before the click (a lit frame
        // there would mean the estimate is off) to 200 ms after.
        auto f = std::find_if(frames.begin(), frames.end(),
                              [&](const auto& fr) { return fr.first >= at - 20000000 && fr.second > kLit; });
        if (f == frames.end() || f->first > at + 200000000) {
            ++missed;
            continue;
        }
        if (f->first < at) ++early;
        latencies.push_back((f->first - at) / 1e6);
    }
    std::printf("clicks %zu, shown %zu, missed %d, shown before they arrived %d\n", clicks.size(), latencies.size(),
                missed, early);
    if (latencies.empty()) return 1;
    std::printf("latency ms: median %.1f, 90th %.1f, max %.1f, min %.1f\n", percentile(latencies, 0.5),
                percentile(latencies, 0.9), percentile(latencies, 1.0), percentile(latencies, 0.0));
    std::printf("frame interval ms: median %.1f, 99th %.1f; the output's render-ahead ms: median %.1f\n",
                percentile(gaps, 0.5), percentile(gaps, 0.99), percentile(sinkAhead, 0.5));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "play") {
        int count = 40;
        double every = 0.25;
        for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
            if (args[i] == "--count") count = std::atoi(args[i + 1].c_str());
            if (args[i] == "--every") every = std::atof(args[i + 1].c_str());
        }
        return play(args[1], std::max(1, count), std::max(0.1, every));
    }
    if (args.size() == 3 && args[0] == "match") return match(args[1], args[2]);
    std::fprintf(stderr,
                 "usage: skelmir-live-latency play CLICKS.txt [--count N] [--every S]\n"
                 "       skelmir-live-latency match CLICKS.txt FRAMES.log\n");
    return 2;
}
