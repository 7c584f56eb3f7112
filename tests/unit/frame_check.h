// Renders into a guard-paged buffer pre-filled with a pattern and reports
// every byte outside the drawable area that changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "plugin/plugin_state.h"
#include "unit/test_support.h"

namespace skelmir::test {

inline std::uint32_t patternAt(std::size_t i) {
    std::uint32_t v = static_cast<std::uint32_t>(i) * 2654435761u + 0x9E3779B9u;
    v ^= v >> 15;
    return v & 0x15A5A5A5u;  // bits left clear, so an OR shows
}

inline AudioFrame silentAudio() {
    AudioFrame audio;
    std::memset(&audio, 0, sizeof audio);
    return audio;
}

inline AudioFrame fullScaleAudio() {
    AudioFrame audio = silentAudio();
    std::memset(audio.spectrum, 0xFF, sizeof audio.spectrum);
    return audio;
}

inline AudioFrame randomAudio(std::mt19937& rng) {
    AudioFrame audio = silentAudio();
    for (auto& channel : audio.spectrum) {
        for (auto& bin : channel) bin = static_cast<std::uint8_t>(rng());
    }
    return audio;
}

// A GuardedBuffer with `frontRows` rows in front of the picture that the
// module is not given: writes past the end fault on the guard page, writes
// before the start land in those rows and show as changed pattern.
class FencedFrame {
public:
    FencedFrame(int width, int height, int pitch)
        : width_(width), height_(height), pitch_(pitch),
          frontRows_((kFrontPixels + pitch - 1) / pitch),
          buffer_(width, height + frontRows_, pitch) {
        for (std::size_t i = 0; i < buffer_.pixelCount(); ++i) buffer_.pixels()[i] = patternAt(i);
    }

    std::uint32_t* picture() const { return buffer_.pixels() + frontOffset(); }

    // Every pixel outside width x height still holds the pattern; inside,
    // with `orOnly`, every pixel kept the bits it had. Returns the number of
    // pixels inside that changed.
    std::size_t check(bool orOnly) const {
        std::size_t changed = 0;
        std::size_t outside = 0;
        std::size_t firstOutside = 0;
        const std::uint32_t* all = buffer_.pixels();
        for (std::size_t i = 0; i < buffer_.pixelCount(); ++i) {
            const bool inside = i >= frontOffset() &&
                                static_cast<int>((i - frontOffset()) % pitch_) < width_;
            if (!inside) {
                if (all[i] != patternAt(i) && outside++ == 0) firstOutside = i;
                continue;
            }
            if (all[i] == patternAt(i)) continue;
            ++changed;
            if (orOnly && (all[i] & patternAt(i)) != patternAt(i)) {
                ADD_FAILURE() << "pixel " << (i - frontOffset()) << " lost bits";
                return changed;
            }
        }
        if (outside > 0) {
            const long long at = static_cast<long long>(firstOutside) -
                                 static_cast<long long>(frontOffset());
            ADD_FAILURE() << outside << " pixels outside the picture changed, first at offset "
                          << at << " from its start";
        }
        return changed;
    }

private:
    static constexpr int kFrontPixels = 1024;  // a page of 4-byte pixels
    std::size_t frontOffset() const { return static_cast<std::size_t>(frontRows_) * pitch_; }
    int width_, height_, pitch_, frontRows_;
    GuardedBuffer buffer_;
};

}  // namespace skelmir::test
