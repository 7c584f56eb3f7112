/*
 * Audio is pulled through an FFmpeg filter graph on demand. The constructor fixes how many track
 * samples and how much silence will go in, then builds and configures the graph between a buffer
 * source and a buffer sink. next() asks the sink for a frame; while the sink is starved, it calls
 * feed(), which pushes one more chunk or, at last, the end mark. Lengths on the input side count
 * samples at the track's rate, while handedOut_ counts at the output rate.
 */
#include "host/sources/soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "host/sources/loudness.h"
#include "host/sources/av_error.h"
#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

constexpr int kChunk = 4096;  // track samples handed to the filters at a time

}  // namespace

Soundtrack::Soundtrack(const std::string& path, std::int64_t startSample, std::int64_t sampleCount, double totalSeconds,
                       const SoundtrackFormat& format, const std::string& filters)
    : decoder_(path), left_(sampleCount), sourceRate_(decoder_.sampleRate()), path_(path) {
    quietFfmpegLogs();
    startSample = std::clamp<std::int64_t>(startSample, 0, decoder_.frames());
    // A negative or overlong count means up to the end of the track: with 100000 frames, start
    // 90000 and count 20000, 10000 are left. Comparing against the difference avoids overflow in
    // startSample + sampleCount.
    if (left_ < 0 || left_ > decoder_.frames() - startSample) left_ = decoder_.frames() - startSample;
    decoder_.seek(startSample);
    const auto total = static_cast<std::int64_t>(std::llround(totalSeconds * sourceRate_));
    // At 44100 Hz, 2 seconds are 88200 samples, so 80000 track samples get 8200 of silence. A
    // total shorter than the stretch adds none and does not cut the track.
    padding_ = std::max<std::int64_t>(0, total - left_);

    const std::string what = "the sound of " + path;
    graph_ = avfilter_graph_alloc();
    frame_ = av_frame_alloc();
    if (graph_ == nullptr || frame_ == nullptr) throw HostError(what + ": out of memory");
    const std::string rate = std::to_string(sourceRate_);
    // This must match the frames feed() builds: interleaved float stereo, with a time base of one
    // sample so that pts is a plain sample count.
    const std::string sourceArgs = "sample_rate=" + rate + ":sample_fmt=flt:channel_layout=stereo:time_base=1/" + rate;
    avCheck(avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", sourceArgs.c_str(), nullptr,
                                         graph_),
            what);
    avCheck(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph_),
            what);
    const char* sampleFormat = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format.sampleFormat));
    const std::string layout = format.channels == 1 ? "mono" : "stereo";
    // The caller's filters come first and so see the track's own rate; aformat then pins what the
    // sink receives. For example, "volume=0.5" at 48000 becomes
    // "volume=0.5,aresample=48000,aformat=...".
    const std::string chain = (filters.empty() ? "" : filters + ",") +
                              "aresample=" + std::to_string(format.sampleRate) +
                              ",aformat=sample_fmts=" + sampleFormat + ":channel_layouts=" + layout +
                              ":sample_rates=" + std::to_string(format.sampleRate);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (outputs == nullptr || inputs == nullptr) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        throw HostError(what + ": out of memory");
    }
    // The names are seen from outside the chain: the source's open output feeds the chain's "in",
    // and the chain's "out" feeds the sink. They are duplicated because avfilter_inout_free frees
    // them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    const int parsed = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr);
    // Parsing may leave entries in either list, so both are freed before avCheck can throw.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    avCheck(parsed, what + " (filters " + chain + ")");
    avCheck(avfilter_graph_config(graph_, nullptr), what + " (filters " + chain + ")");
    if (format.frameSize > 0) av_buffersink_set_frame_size(sink_, static_cast<unsigned>(format.frameSize));
}

Soundtrack::~Soundtrack() {
    av_frame_free(&frame_);
    avfilter_graph_free(&graph_);
}

// Returns true when it gave the graph something, a chunk or the end mark, and false once the end
// mark has gone in.
bool Soundtrack::feed() {
    if (flushed_) return false;
    if (left_ == 0 && padding_ == 0) {
        // A null frame marks the end of input, which makes the filters release the samples they
        // still hold.
        avCheck(av_buffersrc_add_frame_flags(source_, nullptr, 0), "the sound of " + path_);
        flushed_ = true;
        return true;
    }
    AVFrame* in = av_frame_alloc();
    if (in == nullptr) throw HostError("the sound of " + path_ + ": out of memory");
    in->format = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&in->ch_layout, 2);
    in->sample_rate = sourceRate_;
    const std::int64_t fromTrack = std::min<std::int64_t>(left_, kChunk);
    // A chunk is all track or all padding: with 5000 left and 3000 of padding, the chunks are
    // 4096, 904 and 3000.
    const std::int64_t count = fromTrack > 0 ? fromTrack : std::min<std::int64_t>(padding_, kChunk);
    in->nb_samples = static_cast<int>(count);
    in->pts = fed_;
    int rc = av_frame_get_buffer(in, 0);
    if (rc >= 0) {
        auto* samples = reinterpret_cast<float*>(in->data[0]);
        std::int64_t got = 0;
        if (fromTrack > 0) {
            // A short read is not the end; a read of nothing is, and a track
            // that ends early (cut short) reads as silence from there.
            while (!ended_ && got < fromTrack) {
                const std::int64_t n = decoder_.readStereo(samples + 2 * got, fromTrack - got);
                if (n <= 0) ended_ = true;
                got += std::max<std::int64_t>(n, 0);
            }
            // Counts what was asked for, not what was read, so a track that ends early still fills
            // its planned length.
            left_ -= fromTrack;
        } else {
            padding_ -= count;
        }
        // Silences whatever the decoder did not fill; for a padding chunk got is 0, so that is the
        // whole chunk.
        std::fill(samples + 2 * got, samples + 2 * count, 0.0f);
        fed_ += count;
        rc = av_buffersrc_add_frame_flags(source_, in, 0);
    }
    // Without a keep flag, the source takes over the frame's data on success, so only the empty
    // shell is freed here. On failure the data goes too, before avCheck throws.
    av_frame_free(&in);
    avCheck(rc, "the sound of " + path_);
    return true;
}

AVFrame* Soundtrack::next() {
    for (;;) {
        av_frame_unref(frame_);
        const int rc = av_buffersink_get_frame(sink_, frame_);
        if (rc == AVERROR(EAGAIN)) {
            if (!feed()) return nullptr;
            continue;
        }
        if (rc == AVERROR_EOF) return nullptr;
        avCheck(rc, "the sound of " + path_);
        // Timestamps are recounted from the samples handed out, whatever the filters set: frames
        // of 1024 get 0, 1024, 2048.
        frame_->pts = handedOut_;
        handedOut_ += frame_->nb_samples;
        noteLoudness(frame_, loudness_);
        return frame_;
    }
}

}  // namespace skelmir::host
