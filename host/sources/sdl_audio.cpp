#include "host/sources/sdl_audio.h"

#include <algorithm>
#include <cstring>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

// About 23 ms at 44.1 kHz: short enough that the picture follows closely.
constexpr int kDeviceFrames = 1024;

// The device's buffer in frames: kDeviceFrames, or at low rates the power
// of two that lasts about as long. A buffer is played before it is asked
// for again and before the device closes: 1024 frames of a 1 Hz track
// would be 17 minutes.
int deviceFrames(int sampleRate) {
    int frames = 1;
    while (frames < kDeviceFrames && frames * 43 < sampleRate) frames *= 2;
    return frames;
}

}  // namespace

SdlAudioOut::SdlAudioOut(int sampleRate, std::int64_t ringFrames)
    : sampleRate_(sampleRate), capacity_(std::max<std::int64_t>(ringFrames, deviceFrames(sampleRate))) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        throw HostError(std::string("cannot start the sound output: ") + SDL_GetError() +
                        " (SDL_AUDIODRIVER=dummy plays without sound)");
    }
    ring_.assign(static_cast<std::size_t>(capacity_) * 2, 0.0f);
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(deviceFrames(sampleRate));
    want.callback = &SdlAudioOut::pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device runs at, and
    // the counts here stay in the track's samples.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw HostError("cannot open the sound output: " + error + " (SDL_AUDIODRIVER=dummy plays without sound)");
    }
    latency_ = have.samples;
}

SdlAudioOut::~SdlAudioOut() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* SdlAudioOut::driverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "none";
}

void SdlAudioOut::pull(void* self, Uint8* stream, int bytes) {
    auto& out = *static_cast<SdlAudioOut*>(self);
    auto* dest = reinterpret_cast<float*>(stream);
    const std::int64_t want = bytes / static_cast<int>(2 * sizeof(float));
    const std::int64_t got = std::min(want, out.written_ - out.taken_);
    std::int64_t done = 0;
    while (done < got) {
        const std::int64_t at = (out.taken_ + done) % out.capacity_;
        const std::int64_t run = std::min(got - done, out.capacity_ - at);
        std::memcpy(dest + done * 2, out.ring_.data() + at * 2, static_cast<std::size_t>(run) * 2 * sizeof(float));
        done += run;
    }
    // Running dry: silence, and the clock waits for the samples.
    std::memset(dest + got * 2, 0, static_cast<std::size_t>(bytes) - static_cast<std::size_t>(got) * 2 * sizeof(float));
    // The clock is set by the samples that start playing now; a dry pull
    // starts none, and the ones already taken play on.
    if (got > 0) {
        out.taken_ += got;
        out.takenAt_ = SDL_GetPerformanceCounter();
    }
}

std::int64_t SdlAudioOut::space() {
    SDL_LockAudioDevice(device_);
    const std::int64_t free = capacity_ - (written_ - taken_);
    SDL_UnlockAudioDevice(device_);
    return free;
}

std::int64_t SdlAudioOut::pending() {
    SDL_LockAudioDevice(device_);
    const std::int64_t left = written_ - taken_;
    SDL_UnlockAudioDevice(device_);
    return left;
}

void SdlAudioOut::push(const float* stereo, std::int64_t frames) {
    SDL_LockAudioDevice(device_);
    frames = std::min(frames, capacity_ - (written_ - taken_));
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t at = (written_ + done) % capacity_;
        const std::int64_t run = std::min(frames - done, capacity_ - at);
        std::memcpy(ring_.data() + at * 2, stereo + done * 2, static_cast<std::size_t>(run) * 2 * sizeof(float));
        done += run;
    }
    written_ += frames;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioOut::setPaused(bool paused) {
    if (paused == paused_) return;
    SDL_LockAudioDevice(device_);
    // The clock carries on from where it stood, not from before the pause.
    if (!paused) takenAt_ = SDL_GetPerformanceCounter();
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    paused_ = paused;
}

std::int64_t SdlAudioOut::heardSample() {
    if (paused_) return heard_;
    SDL_LockAudioDevice(device_);
    const std::int64_t taken = taken_;
    const Uint64 at = takenAt_;
    SDL_UnlockAudioDevice(device_);
    std::int64_t since = latency_;
    if (at != 0) {
        const Uint64 now = SDL_GetPerformanceCounter();
        const double seconds = static_cast<double>(now - at) / static_cast<double>(SDL_GetPerformanceFrequency());
        since = std::min<std::int64_t>(latency_, static_cast<std::int64_t>(seconds * sampleRate_));
    }
    heard_ = std::max(heard_, std::max<std::int64_t>(0, taken - latency_ + since));
    return heard_;
}

}  // namespace skelmir::host
