/*
 * Encodes converted frames and a soundtrack side by side and muxes both into a temporary file,
 * which is committed only once it is complete. The video sets the pace: each write() encodes one
 * frame and then the sound that starts before that frame ends. finish() drains both encoders,
 * writes the trailer, closes the file and commits it, in that order. Packets of both streams pass
 * through encode(), which reuses a single packet and, when a rate cap is set, notes the size of
 * the video's packets for a check at the end.
 */
#include "host/outputs/av_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/sources/soundtrack.h"
#include "host/sources/av_error.h"
#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/outputs/frame_scaler.h"

namespace skelmir::host {

namespace {

// Applies `options` to an encoder or muxer as the ffmpeg program's
// `-name value` would, and says which it did not know.
AVDictionary* dictionaryOf(const AvOptions& options) {
    AVDictionary* dict = nullptr;
    for (const auto& [name, value] : options) av_dict_set(&dict, name.c_str(), value.c_str(), 0);
    return dict;
}

// avcodec_open2 removes the options it recognises, so what remains is unknown to the encoder, and
// the first such name goes into the error. The name is copied before the dictionary is freed,
// because the key's memory belongs to the dictionary.
void refuseLeftovers(AVDictionary*& dict, const std::string& what) {
    const AVDictionaryEntry* left = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    std::string name = left != nullptr ? left->key : "";
    av_dict_free(&dict);
    if (!name.empty()) throw HostError(what + " has no option " + name);
}

// The most bits any `window` frames in a row take; `bits` is by frame.
std::int64_t busiestWindow(const std::vector<std::int64_t>& bits, std::size_t window) {
    // A running sum: each step adds a frame and drops the one that left the window. Bits 5, 1, 7
    // with a window of 2 give sums 5, 6, 8, so the result is 8. With fewer frames than the window
    // it is their total.
    std::int64_t sum = 0, most = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        sum += bits[i];
        if (i >= window) sum -= bits[i - window];
        most = std::max(most, sum);
    }
    return most;
}

// Three significant digits: 12345678 becomes "12.3 Mbit/s" and 850000 becomes "850 kbit/s".
std::string rateText(double bitsPerSecond) {
    char text[32];
    if (bitsPerSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%.3g Mbit/s", bitsPerSecond / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.3g kbit/s", bitsPerSecond / 1e3);
    }
    return text;
}

class AvEncoder : public FrameWriter {
public:
    explicit AvEncoder(const VideoOutput& output) : output_(output), temp_(output.path) {
        quietFfmpegLogs();
        const Encoding& e = output.encoding;
        what_ = "encoding " + output.path;
        // "file:" so that no part of the name is read as a protocol.
        const std::string url = "file:" + temp_.temp();
        avCheck(avformat_alloc_output_context2(&format_, nullptr, e.muxer.c_str(), url.c_str()), what_);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (packet_ == nullptr || frame_ == nullptr) throw HostError(what_ + ": out of memory");

        // The header describes both streams, so both encoders must be open and their parameters
        // copied before it is written.
        openVideo(e.video);
        openAudio(e.audio);
        avCheck(avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE), "cannot write " + output.path);
        AVDictionary* muxerOptions = dictionaryOf(e.muxerOptions);
        const int rc = avformat_write_header(format_, &muxerOptions);
        // Freed before the result is checked, since avCheck may throw.
        av_dict_free(&muxerOptions);
        avCheck(rc, what_);
        videoBase_ = video_->time_base;
        // Alignment 1 means no padding at the ends of rows, the same layout write() assumes when
        // it sets the plane pointers.
        const int bytes = av_image_get_buffer_size(video_->pix_fmt, video_->width, video_->height, 1);
        poolBytes_ = static_cast<std::size_t>(bytes);
        pool_ = av_buffer_pool_init(poolBytes_, av_buffer_alloc);
        if (pool_ == nullptr) throw HostError(what_ + ": out of memory");
    }

    ~AvEncoder() override {
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        // finish() closes the file and avio_closep clears the pointer, so this closes only a file
        // that was left unfinished.
        if (format_ != nullptr && format_->pb != nullptr) avio_closep(&format_->pb);
        avformat_free_context(format_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        // Buffers still referenced elsewhere keep the pool's memory alive until the last of them
        // is released.
        av_buffer_pool_uninit(&pool_);
    }

    void write(const PipelineFrame& frame) override {
        // The frame was converted into a buffer of our pool (frameMemory):
        // the encoder takes a reference, no copy, and keeps it as long as it
        // likes. Otherwise libavcodec would copy each frame into fresh memory.
        av_frame_unref(frame_);
        // The cast relies on frame.memory having come from frameMemory(), whose shared pointer
        // holds an AVBufferRef. The new reference is independent of the pipeline's, so either side
        // may let go first.
        if (frame.memory) {
            frame_->buf[0] = av_buffer_ref(static_cast<AVBufferRef*>(frame.memory.get()));
        } else {
            // Frames without pool memory are copied; convertedBytes must not exceed poolBytes_,
            // the size of a pool buffer.
            frame_->buf[0] = av_buffer_pool_get(pool_);
            if (frame_->buf[0] != nullptr) std::memcpy(frame_->buf[0]->data, frame.converted, frame.convertedBytes);
        }
        if (frame_->buf[0] == nullptr) throw HostError(what_ + ": out of memory");
        frame_->format = video_->pix_fmt;
        frame_->width = video_->width;
        frame_->height = video_->height;
        av_image_fill_arrays(frame_->data, frame_->linesize, frame_->buf[0]->data, video_->pix_fmt, video_->width,
                             video_->height, 1);
        // The timestamp is the frame's number, in units of 1/fps. After the increment frames_
        // marks the end of this frame, which is the limit for the sound below.
        frame_->pts = frames_++;
        frame_->color_range = video_->color_range;
        frame_->colorspace = video_->colorspace;
        frame_->color_primaries = video_->color_primaries;
        frame_->color_trc = video_->color_trc;
        frame_->chroma_location = video_->chroma_sample_location;
        encode(video_, videoStream_, frame_);
        // Sound up to the end of this frame, so that the muxer interleaves
        // the two closely.
        writeSound(av_rescale_q(frames_, videoBase_, audio_->time_base));
    }

    FrameMemory frameMemory(std::size_t bytes) override {
        // An empty result sends the frame down the copying path in write().
        if (bytes > poolBytes_) return {};
        AVBufferRef* buffer = av_buffer_pool_get(pool_);  // safe on any thread
        if (buffer == nullptr) throw HostError(what_ + ": out of memory");
        // The deleter drops only this reference; the buffer returns to the pool once the encoder
        // has dropped its own as well.
        return {buffer->data, std::shared_ptr<void>(buffer, [](void* b) {
                    auto* ref = static_cast<AVBufferRef*>(b);
                    av_buffer_unref(&ref);
                })};
    }

    void finish() override {
        // A null frame tells an encoder that no more input comes, so it gives out the packets it
        // was holding back. No frame may be sent to it afterwards.
        encode(video_, videoStream_, nullptr);
        writeSound(INT64_MAX);
        encode(audio_, audioStream_, nullptr);
        avCheck(av_write_trailer(format_), what_);
        // Closing flushes what is still buffered, so a write error can first show here; it has to
        // be checked before the commit.
        avCheck(avio_closep(&format_->pb), "cannot write " + output_.path);
        temp_.commit();
        checkRateCap();
        // Asked for only now, when the soundtrack has been read to its end.
        if (output_.loudnessAfter) *output_.loudnessAfter = sound_->loudness();
    }

private:
    void openVideo(const VideoEncoding& v) {
        const AVCodec* codec = avcodec_find_encoder_by_name(v.encoder.c_str());
        if (codec == nullptr) throw HostError(what_ + ": this FFmpeg has no " + v.encoder + " encoder");
        videoStream_ = avformat_new_stream(format_, nullptr);
        video_ = avcodec_alloc_context3(codec);
        if (videoStream_ == nullptr || video_ == nullptr) throw HostError(what_ + ": out of memory");
        video_->width = output_.width;
        video_->height = output_.height;
        // One tick per frame, which countBits() relies on to use a packet's pts as an index.
        video_->time_base = AVRational{1, output_.fps};
        video_->framerate = AVRational{output_.fps, 1};
        video_->sample_aspect_ratio = AVRational{1, 1};
        video_->pix_fmt = static_cast<AVPixelFormat>(pixelFormatNamed(v.pixelFormat));
        // What the conversion makes: BT.709, limited range; 4:2:0 chroma
        // centred in each 2x2 block.
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        // rfind with position 0 tests for a prefix, so yuv420p10le would count as 4:2:0 too, while
        // yuv422p10le gets the left position.
        video_->chroma_sample_location =
            v.pixelFormat.rfind("yuv420p", 0) == 0 || v.pixelFormat.rfind("yuva420p", 0) == 0 ? AVCHROMA_LOC_CENTER
                                                                                              : AVCHROMA_LOC_LEFT;
        // Containers with this flag keep the codec's headers once, outside the packets. The
        // encoder must know before it is opened.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = dictionaryOf(v.options);
        // As many threads as the encoder finds useful, as the ffmpeg
        // program does (libavcodec's own default is one).
        av_dict_set(&options, "threads", "auto", AV_DICT_DONT_OVERWRITE);
        const int rc = avcodec_open2(video_, codec, &options);
        // On failure the dictionary is freed here, as avCheck throws; on success refuseLeftovers()
        // frees it.
        if (rc < 0) av_dict_free(&options);
        avCheck(rc, what_ + " (" + v.encoder + ")");
        refuseLeftovers(options, v.encoder);
        // Copied after opening, because the encoder fills in its headers only then.
        avCheck(avcodec_parameters_from_context(videoStream_->codecpar, video_), what_);
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;
    }

    void openAudio(const AudioEncoding& a) {
        const AVCodec* codec = avcodec_find_encoder_by_name(a.encoder.c_str());
        if (codec == nullptr) throw HostError(what_ + ": this FFmpeg has no " + a.encoder + " encoder");
        audioStream_ = avformat_new_stream(format_, nullptr);
        audio_ = avcodec_alloc_context3(codec);
        if (audioStream_ == nullptr || audio_ == nullptr) throw HostError(what_ + ": out of memory");
        audio_->sample_rate = a.sampleRate;
        av_channel_layout_default(&audio_->ch_layout, a.channels);
        // The encoder's first listed sample format is used, and the soundtrack is asked to deliver
        // it, so no conversion is needed here.
        audio_->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        audio_->bit_rate = a.bitrate;
        audio_->time_base = AVRational{1, a.sampleRate};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        avCheck(avcodec_open2(audio_, codec, nullptr), what_ + " (" + a.encoder + ")");
        avCheck(avcodec_parameters_from_context(audioStream_->codecpar, audio_), what_);
        audioStream_->time_base = audio_->time_base;
        SoundtrackFormat format;
        format.sampleRate = a.sampleRate;
        format.channels = a.channels;
        format.sampleFormat = audio_->sample_fmt;
        // A frame size of 0 means the encoder takes any number of samples, as PCM does; 1024 is
        // then used. The size is known only once the encoder is open, so the soundtrack is made
        // last.
        format.frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
        sound_ = std::make_unique<Soundtrack>(output_.audioPath, output_.startSample, output_.sampleCount,
                                              output_.durationSeconds, format, output_.audioFilters);
    }

    // Sound frames starting before `until` (in the sound's time base).
    void writeSound(std::int64_t until) {
        // A frame that is not yet due stays in pendingSound_ for the next call. At 30 fps and 48
        // kHz the first video frame ends at sample 1600: with 1024-sample frames, those at 0 and
        // 1024 are sent and the one at 2048 waits. After next() returns null it is not called
        // again.
        while (!soundDone_ && (pendingSound_ != nullptr || (pendingSound_ = sound_->next()) != nullptr)) {
            if (pendingSound_->pts >= until) return;
            encode(audio_, audioStream_, pendingSound_);
            pendingSound_ = nullptr;
        }
        soundDone_ = true;
    }

    void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        avCheck(avcodec_send_frame(codec, frame), what_);
        // One frame may yield no packet or several. Reading until EAGAIN (more input needed) or
        // EOF (drained) leaves the encoder ready to accept the next frame.
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            avCheck(rc, what_);
            // Counted before the rescaling, while pts is still a frame number, and before the
            // muxer takes over the packet's data.
            if (codec == video_) countBits();
            // The muxer may have changed the stream's time base when it wrote the header. Frame 3
            // at 30 fps, for example, becomes 1536 in a base of 1/15360.
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            avCheck(av_interleaved_write_frame(format_, packet_), "cannot write " + output_.path);
        }
    }

    // The video's bits by frame (the packet's pts counts frames), for the
    // check of the rate cap.
    void countBits() {
        if (output_.encoding.video.rateCap <= 0 || packet_->pts < 0) return;
        const auto frame = static_cast<std::size_t>(packet_->pts);
        // With B-frames packets come in decoding order, so pts can jump ahead; the gap holds zeros
        // until the earlier frames arrive.
        if (frame >= videoBits_.size()) videoBits_.resize(frame + 1, 0);
        videoBits_[frame] += std::int64_t{packet_->size} * 8;
    }

    // The encoders are set to keep the cap with room to spare; one that
    // cannot (its coarsest quality still costs more at this size) is said.
    void checkRateCap() const {
        const std::int64_t cap = output_.encoding.video.rateCap;
        if (cap <= 0) return;
        const std::size_t window = static_cast<std::size_t>(2 * output_.fps);
        // A video shorter than the window is averaged over its own length: at 30 fps the window is
        // 60 frames, but 30 frames are divided by 1 s. With nothing counted, 0 / 0 is NaN, the
        // comparison is false and no warning appears.
        const double busiest = static_cast<double>(busiestWindow(videoBits_, window)) /
                               (static_cast<double>(std::min(window, videoBits_.size())) / output_.fps);
        if (busiest > static_cast<double>(cap)) {
            warn(output_.path + ": the video's busiest 2 s came to " + rateText(busiest) + ", above the cap of " +
                 rateText(static_cast<double>(cap)) + " (" + output_.encoding.video.encoder +
                 " could not go lower here: give a higher --bitrate or a smaller --size)");
        }
    }

    VideoOutput output_;
    TempPath temp_;
    std::string what_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVRational videoBase_{1, 1};
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVBufferPool* pool_ = nullptr;
    std::size_t poolBytes_ = 0;
    std::unique_ptr<Soundtrack> sound_;
    AVFrame* pendingSound_ = nullptr;
    bool soundDone_ = false;
    std::int64_t frames_ = 0;
    std::vector<std::int64_t> videoBits_;
};

}  // namespace

std::unique_ptr<FrameWriter> openAvEncoder(const VideoOutput& output) {
    // Checked before the constructor opens the encoders and the file.
    checkStreamable(output.path, output.kind);
    return std::make_unique<AvEncoder>(output);
}

}  // namespace skelmir::host
