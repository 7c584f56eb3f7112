// Stereo float output through SDL2's audio device, and the device's clock:
// which sample is being heard now. The device pulls from a ring the caller
// keeps filled; it counts what it has taken, and the sample heard is that
// count minus the device's own buffer (its latency), carried forward by the
// wall clock between two pulls so the picture moves smoothly.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace skelmir::host {

class SdlAudioOut {
public:
    // Opens the default output device at `sampleRate` (SDL converts if the
    // device runs at another rate), paused. Throws HostError.
    SdlAudioOut(int sampleRate, std::int64_t ringFrames);
    ~SdlAudioOut();
    SdlAudioOut(const SdlAudioOut&) = delete;
    SdlAudioOut& operator=(const SdlAudioOut&) = delete;

    // Frames that fit into the ring now.
    std::int64_t space();
    // Appends interleaved stereo frames; at most space().
    void push(const float* stereo, std::int64_t frames);
    void setPaused(bool paused);
    // Frames pushed and not yet taken by the device.
    std::int64_t pending();
    // The track sample being heard: never decreases, never passes what the
    // device has taken.
    std::int64_t heardSample();
    // Frames of the device's buffer, taken but not yet heard.
    int latencyFrames() const { return latency_; }
    const char* driverName() const;

private:
    static void pull(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    int sampleRate_;
    int latency_ = 0;
    bool paused_ = true;
    // Guarded by the device lock.
    std::vector<float> ring_;
    std::int64_t capacity_;
    std::int64_t written_ = 0;  // frames pushed in all
    std::int64_t taken_ = 0;    // frames the device has taken in all
    Uint64 takenAt_ = 0;        // performance counter at the last pull
    // The main thread's view.
    std::int64_t heard_ = 0;
};

}  // namespace skelmir::host
