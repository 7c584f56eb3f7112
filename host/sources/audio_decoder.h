// Streams a sound file through libsndfile as stereo floats: mono is doubled,
// more than two channels are down-mixed (ITU-R BS.775 coefficients).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;
struct SF_INFO;

namespace skelmir::host {

class AudioDecoder {
public:
    // Throws HostError naming the file: missing, unreadable, not audio,
    // zero-length, nothing decodable. A stream whose length is unknown (cut
    // short) is decoded once to count it.
    explicit AudioDecoder(const std::string& path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int sampleRate() const { return sampleRate_; }
    int sourceChannels() const { return channels_; }
    // Length in sample frames.
    std::int64_t frames() const { return frames_; }
    const std::string& path() const { return path_; }

    // Positions the stream at sample frame `frame` (0 <= frame <= frames()).
    void seek(std::int64_t frame);
    // Reads up to `count` frames as interleaved left/right floats into
    // `out` (2 * count floats); returns the frames read, 0 at the end.
    // Samples that are not finite numbers come out as silence.
    std::int64_t readStereo(float* out, std::int64_t count);

    // Empty, or what to tell the user when decoding has stopped before
    // frames() (a file cut short or damaged part way): where, and why. The
    // rest of the track then reads as silence. Safe to call from another
    // thread than the one reading.
    std::string earlyEndWarning() const;

    // Empty, or what to tell the user when samples read so far were not
    // numbers (NaN or infinite, as a float file may hold): they are read as
    // silence. Safe to call from another thread too.
    std::string nonFiniteWarning() const;

private:
    // Decodes the whole stream, returning its length in sample frames.
    std::int64_t countFrames();
    std::int64_t readAndMix(float* out, std::int64_t count);
    void mixFor(const SF_INFO& info);

    std::string path_;
    sf_private_tag* file_ = nullptr;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    // Per source channel: its weight in the left and in the right output.
    std::vector<float> leftGain_, rightGain_;
    std::vector<float> scratch_;
    std::int64_t position_ = 0;              // next sample frame to read
    std::atomic<std::int64_t> endedAt_{-1};  // where decoding stopped early
    std::string endReason_;                  // set before endedAt_
    std::atomic<std::int64_t> nonFinite_{0};  // samples read as silence
};

}  // namespace skelmir::host
