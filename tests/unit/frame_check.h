// Checks on drawn frames: a guard-paged buffer pre-filled with a pattern
// that reports every byte outside the drawable area that changed, and render
// held to the reference frame pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/random.h"
#include "plugin/plugin_state.h"
#include "unit/reference_frame.h"
#include "unit/render_test_support.h"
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
        : width_(width),
          height_(height),
          pitch_(pitch),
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
            const bool inside = i >= frontOffset() && static_cast<int>((i - frontOffset()) % pitch_) < width_;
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
            const long long at = static_cast<long long>(firstOutside) - static_cast<long long>(frontOffset());
            ADD_FAILURE() << outside << " pixels outside the picture changed, first at offset " << at
                          << " from its start";
        }
        return changed;
    }

private:
    static constexpr int kFrontPixels = 1024;  // a page of 4-byte pixels
    std::size_t frontOffset() const { return static_cast<std::size_t>(frontRows_) * pitch_; }
    int width_, height_, pitch_, frontRows_;
    GuardedBuffer buffer_;
};

// Success when the `count` pixels of two buffers whose rows are `pitch`
// apart are equal; otherwise names the first pixel that differs, by column
// and row, with both values.
inline testing::AssertionResult samePixels(const std::uint32_t* expected, const std::uint32_t* actual,
                                           std::size_t count, int pitch) {
    std::size_t first = count;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (expected[i] == actual[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return testing::AssertionSuccess();
    const std::size_t rowPixels = static_cast<std::size_t>(pitch);
    std::ostringstream text;
    text << "pixel (" << first % rowPixels << ", " << first / rowPixels << ") is 0x" << std::hex << std::setfill('0')
         << std::setw(8) << actual[first] << " where 0x" << std::setw(8) << expected[first] << " was expected"
         << std::dec << "; " << differing << " pixels differ";
    return testing::AssertionFailure() << text.str();
}

// Frames drawn by render beside the same frames drawn by referenceFrame:
// two copies of one state, two buffers of one size and content, and the
// generator's draws replayed for the reference. The frames go on from the
// draws render made.
class FrameTwins {
public:
    FrameTwins(const PluginState& start, int width, int height, int pitch)
        : width_(width),
          height_(height),
          pitch_(pitch),
          drawnState_(std::make_unique<PluginState>(start)),
          expectedState_(std::make_unique<PluginState>(start)),
          drawn_(width, height, pitch),
          expected_(drawn_.pixelCount(), 0) {}

    // Both buffers in patternAt's pattern, so that a lost bit would show.
    void fillWithPattern() {
        for (std::size_t i = 0; i < expected_.size(); ++i) {
            drawn_.pixels()[i] = expected_[i] = patternAt(i);
        }
    }
    void clear() {
        std::memset(drawn_.pixels(), 0, expected_.size() * sizeof(std::uint32_t));
        std::memset(expected_.data(), 0, expected_.size() * sizeof(std::uint32_t));
    }

    void draw(const AudioFrame& audio) {
        const std::uint32_t before = randomState();
        render(*drawnState_, drawn_.pixels(), width_, height_, pitch_, &audio);
        drawnRandom_ = randomState();
        seedRandom(before);
        referenceFrame(*expectedState_, expected_.data(), width_, height_, pitch_, audio);
        expectedRandom_ = randomState();
        seedRandom(drawnRandom_);
    }

    // Success when the last frame left the same pixels, generator and
    // animation both ways; otherwise what differs.
    testing::AssertionResult agree() const {
        const PluginState& d = *drawnState_;
        const PluginState& e = *expectedState_;
        if (drawnRandom_ != expectedRandom_) {
            const int more = drawsBetween(expectedRandom_, drawnRandom_, 1000);
            const int fewer = drawsBetween(drawnRandom_, expectedRandom_, 1000);
            testing::AssertionResult failure = testing::AssertionFailure();
            if (more >= 0) return failure << "render drew " << more << " random numbers more";
            if (fewer >= 0) return failure << "render drew " << fewer << " random numbers fewer";
            return failure << "render left the generator elsewhere";
        }
        if (d.spinAngle != e.spinAngle || d.beatLift != e.beatLift || d.flareTilt != e.flareTilt) {
            return testing::AssertionFailure()
                   << "spin, lift and tilt " << d.spinAngle << ", " << d.beatLift << ", " << d.flareTilt << " where "
                   << e.spinAngle << ", " << e.beatLift << ", " << e.flareTilt << " were expected";
        }
        return samePixels(expected_.data(), drawn_.pixels(), expected_.size(), pitch_);
    }

private:
    int width_, height_, pitch_;
    std::unique_ptr<PluginState> drawnState_, expectedState_;
    GuardedBuffer drawn_;
    std::vector<std::uint32_t> expected_;
    std::uint32_t drawnRandom_ = 0, expectedRandom_ = 0;
};

// For a golden frame test that failed: replays its frames from `start` and
// the generator as it stands through render and the reference, and says at
// which frame and pixel they first part, or that they agree all along (then
// the change lies in what both share, or the golden value is stale).
template <class AudioOf>
std::string whereRenderParts(const PluginState& start, int width, int height, int pitch, int frames,
                             bool clearEachFrame, AudioOf audioOf) {
    FrameTwins twins(start, width, height, pitch);
    for (int frame = 0; frame < frames; ++frame) {
        if (clearEachFrame) twins.clear();
        twins.draw(audioOf(frame));
        if (const testing::AssertionResult same = twins.agree(); !same) {
            return "render parts from the reference frame at frame " + std::to_string(frame) + ": " + same.message();
        }
    }
    return "render and the reference frame agree on all " + std::to_string(frames) +
           " frames: what changed is shared by both (the frame walk, the colour and angle "
           "helpers, the generator) or the golden value itself";
}

}  // namespace skelmir::test
