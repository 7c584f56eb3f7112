// The sound of a video: the rendered stretch of the track, read a second
// time (the picture's analysis reads its own copy, always the original
// sound), through FFmpeg's filters to the encoder's rate, sample format and
// frame size. Silence pads it to the picture's length, so that sound and
// picture end together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/sources/audio_decoder.h"
#include "host/sources/loudness.h"

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace skelmir::host {

struct SoundtrackFormat {
    int sampleRate = 48000;
    int channels = 2;
    int sampleFormat = 0;  // an AVSampleFormat
    int frameSize = 1024;  // samples per frame handed out (the last may be shorter); 0: as they come
};

class Soundtrack {
public:
    // Samples [startSample, startSample + sampleCount) of `path`, then
    // silence up to `totalSeconds`. `filters` (FFmpeg filter syntax, may be
    // empty) run on the track's own rate before the conversion.
    Soundtrack(const std::string& path, std::int64_t startSample, std::int64_t sampleCount, double totalSeconds,
               const SoundtrackFormat& format, const std::string& filters = "");
    ~Soundtrack();
    Soundtrack(const Soundtrack&) = delete;
    Soundtrack& operator=(const Soundtrack&) = delete;

    // The next frame, its pts counted in samples of the output rate; null
    // after the last. Owned by the soundtrack until the next call.
    AVFrame* next();

    // What a measuring filter among `filters` (loudness.h) found so far.
    const Loudness& loudness() const { return loudness_; }

private:
    bool feed();

    AudioDecoder decoder_;
    std::int64_t left_;     // track samples still to read
    std::int64_t padding_;  // silent samples after them
    int sourceRate_;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool flushed_ = false;
    bool ended_ = false;  // the decoder has nothing more
    std::int64_t fed_ = 0;
    std::int64_t handedOut_ = 0;
    std::string path_;
    Loudness loudness_;
};

}  // namespace skelmir::host
