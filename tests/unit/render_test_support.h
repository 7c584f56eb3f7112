// Helpers for the drawing tests: steering and counting the random generator,
// spectra, and a recorder for the frame's drawing calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/random.h"
#include "plugin/plugin_state.h"

namespace skelmir::test {

inline std::uint32_t lcgStep(std::uint32_t s) { return s * 214013u + 2531011u; }
inline int lcgValue(std::uint32_t s) { return static_cast<int>((s >> 16) & 0x7FFFu); }

// Number of draws that took the generator from `before` to `after`, by
// replaying it; -1 if not reached within `limit` steps.
inline int drawsBetween(std::uint32_t before, std::uint32_t after, int limit = 100000) {
    for (int n = 0; n <= limit; ++n) {
        if (before == after) return n;
        before = lcgStep(before);
    }
    return -1;
}

// A seed whose next draw is q1 and the one after it within q2Min..q2Max,
// if one exists.
inline std::optional<std::uint32_t> seedForDraws(int q1, int q2Min = 0, int q2Max = 32767) {
    // The inverse of the multiplier modulo 2^32, by Newton's iteration.
    std::uint32_t inv = 214013u;
    for (int i = 0; i < 5; ++i) inv *= 2u - 214013u * inv;
    for (std::uint32_t high = 0; high < 2; ++high) {
        for (std::uint32_t low = 0; low < 65536u; ++low) {
            const std::uint32_t first = (high << 31) | (static_cast<std::uint32_t>(q1) << 16) | low;
            const int q2 = lcgValue(lcgStep(first));
            if (q2 < q2Min || q2 > q2Max) continue;
            return (first - 2531011u) * inv;
        }
    }
    return std::nullopt;
}

// Seeds the generator so that its next draws are q1 and a q2 within
// q2Min..q2Max; false if no state gives that.
inline bool steerRandom(int q1, int q2Min = 0, int q2Max = 32767) {
    const auto seed = seedForDraws(q1, q2Min, q2Max);
    if (!seed) return false;
    seedRandom(*seed);
    return true;
}

inline AudioFrame filledAudio(std::uint8_t value) {
    AudioFrame audio;
    std::memset(&audio, 0, sizeof audio);
    std::memset(audio.spectrum, value, sizeof audio.spectrum);
    return audio;
}

// One drawing call of a frame, as the frame walk hands it on.
struct DrawCall {
    bool isFlare;
    int cloud;
    int centerX, centerY, angle, tilt;  // flares only
    int level;
    std::uint32_t color;  // flares only
    bool operator==(const DrawCall&) const = default;
};

struct RecordingSink {
    const PluginState& state;
    std::vector<DrawCall> calls;
    void burst(int cloud, int level) { calls.push_back({false, cloud, 0, 0, 0, 0, level, 0}); }
    void flare(int cloud, int cx, int cy, int angle, int level, std::uint32_t color) {
        calls.push_back({true, cloud, cx, cy, angle, state.flareTilt, level, color});
    }
};

}  // namespace skelmir::test
