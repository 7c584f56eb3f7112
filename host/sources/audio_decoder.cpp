#include "host/sources/audio_decoder.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/analysis/downmix.h"
#include "host/analysis/finite_samples.h"
#include "host/base/host_error.h"
#include "host/base/input_file.h"

namespace skelmir::host {

namespace {

Speaker fromChannelMap(int value) {
    switch (value) {
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
            return Speaker::Center;
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            return Speaker::Left;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            return Speaker::Right;
        case SF_CHANNEL_MAP_LFE:
            return Speaker::Lfe;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
            return Speaker::LeftSurround;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            return Speaker::RightSurround;
        case SF_CHANNEL_MAP_REAR_CENTER:
            return Speaker::BackCenter;
        default:
            return Speaker::Other;
    }
}

}  // namespace

namespace {

// A track is read twice (its length counted, then the stretch decoded) and
// sought in: only a readable, non-empty file will do.
void checkTrackFile(const std::string& path) {
    checkInputFile(path, "", "an audio file (save the sound to a file first)");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw HostError(path + ": " + std::strerror(errno));
    if (st.st_size == 0) throw HostError(path + ": empty file, not audio");
}

SNDFILE* openTrack(const std::string& path, SF_INFO& info) {
    // libsndfile reads standard input for "-"; a file of that name is meant.
    const std::string name = path == "-" ? "./-" : path;
    info = SF_INFO{};
    SNDFILE* file = sf_open(name.c_str(), SFM_READ, &info);
    if (file != nullptr) return file;
    std::string why = sf_strerror(nullptr);
    // libsndfile says this of some damaged files (an MP3 cut short); the
    // file has been seen to exist.
    if (why.find("does not exist") != std::string::npos) {
        why = "damaged, cut short or of a kind libsndfile does not read";
    }
    throw HostError(path + ": not a readable audio file (" + why + ")");
}

}  // namespace

AudioDecoder::AudioDecoder(const std::string& path) : path_(path) {
    checkTrackFile(path);
    SF_INFO info{};
    file_ = openTrack(path, info);
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    if (sampleRate_ <= 0 || channels_ <= 0) {
        sf_close(file_);
        throw HostError(path + ": audio file without a sample rate or channels");
    }
    if (frames_ == SF_COUNT_MAX) {
        // An Ogg stream cut short has lost the last page, where its length
        // is kept: count what decodes, then start again from the top.
        frames_ = countFrames();
        sf_close(file_);
        file_ = nullptr;
        if (frames_ <= 0) throw HostError(path + ": no sound could be decoded (the file is damaged or cut short)");
        file_ = openTrack(path, info);
    }
    if (frames_ <= 0) {
        sf_close(file_);
        file_ = nullptr;
        throw HostError(path + ": the track is empty (zero length)");
    }
    mixFor(info);
}

// The weights of each of the file's channels in the two the plug-in gets.
void AudioDecoder::mixFor(const SF_INFO& info) {
    std::vector<Speaker> layout;
    std::vector<int> map(static_cast<std::size_t>(channels_));
    if (channels_ > 2 && sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                    static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
        for (int v : map) layout.push_back(fromChannelMap(v));
    } else {
        layout = defaultLayout(channels_, (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG);
    }
    const DownMix mix = downMixOf(layout);
    leftGain_ = mix.left;
    rightGain_ = mix.right;
}

std::int64_t AudioDecoder::countFrames() {
    std::vector<float> block(static_cast<std::size_t>(4096) * static_cast<std::size_t>(channels_));
    std::int64_t total = 0;
    for (;;) {
        const sf_count_t n = sf_readf_float(file_, block.data(), 4096);
        if (n <= 0) return total;
        total += n;
    }
}

AudioDecoder::~AudioDecoder() {
    if (file_ != nullptr) sf_close(file_);
}

void AudioDecoder::seek(std::int64_t frame) {
    if (sf_seek(file_, frame, SEEK_SET) >= 0) {
        position_ = frame;
    } else {
        // Some streams cannot seek; read forward from the start instead.
        sf_seek(file_, 0, SEEK_SET);
        position_ = 0;
        std::vector<float> skip(8192);
        std::int64_t left = frame;
        while (left > 0) {
            std::int64_t n = readStereo(skip.data(), std::min<std::int64_t>(left, 4096));
            if (n <= 0) break;
            left -= n;
        }
    }
}

std::int64_t AudioDecoder::readStereo(float* out, std::int64_t count) {
    const std::int64_t got = readAndMix(out, count);
    if (got > 0) nonFinite_ += silenceNonFinite(out, got * 2);
    position_ += got;
    if (endedAt_.load() >= 0 || position_ >= frames_) return got;
    // The decoder's complaint comes with the short read before the empty one.
    if (got < count && endReason_.empty() && sf_error(file_) != SF_ERR_NO_ERROR) endReason_ = sf_strerror(file_);
    // A short read may only have skipped a damaged block; nothing at all
    // before the end is where decoding stops.
    if (got == 0 && count > 0) {
        if (endReason_.empty()) endReason_ = "nothing more decodes";
        endedAt_.store(position_);
    }
    return got;
}

std::string AudioDecoder::earlyEndWarning() const {
    const std::int64_t at = endedAt_.load();
    if (at < 0) return {};
    auto clock = [this](std::int64_t frame) {
        const double seconds = static_cast<double>(frame) / sampleRate_;
        char text[40];
        std::snprintf(text, sizeof text, "%d:%05.2f", static_cast<int>(seconds / 60),
                      seconds - 60 * static_cast<int>(seconds / 60));
        return std::string(text);
    };
    return path_ + ": decoding stopped at " + clock(at) + " of " + clock(frames_) + " (" + endReason_ +
           "); the rest is silent";
}

std::string AudioDecoder::nonFiniteWarning() const {
    const std::int64_t count = nonFinite_.load();
    return count == 0 ? std::string() : path_ + ": " + nonFiniteText(count);
}

std::int64_t AudioDecoder::readAndMix(float* out, std::int64_t count) {
    if (channels_ == 2) return sf_readf_float(file_, out, count);
    scratch_.resize(static_cast<std::size_t>(count * channels_));
    std::int64_t got = sf_readf_float(file_, scratch_.data(), count);
    for (std::int64_t i = 0; i < got; ++i) {
        const float* in = scratch_.data() + i * channels_;
        float left = 0.0f, right = 0.0f;
        for (int c = 0; c < channels_; ++c) {
            left += leftGain_[static_cast<std::size_t>(c)] * in[c];
            right += rightGain_[static_cast<std::size_t>(c)] * in[c];
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
    return got;
}

}  // namespace skelmir::host
