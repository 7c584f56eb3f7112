// The decisions of one normal frame, apart from the drawing itself: which
// burst and flare calls are made, in which order, with which arguments, and
// how the spin and lift move on. composeFrame hands the calls to the drawing
// operations; tests hand them to a recorder.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "plugin/plugin_state.h"
#include "render/angle.h"
#include "render/truncate.h"

namespace skelmir {

inline constexpr int kBurstBins = 8;
inline constexpr int kFixedWalkEnd = 64;   // bins 8..63 light the fixed flares
inline constexpr int kOrbitWalkEnd = 255;  // bins 64..254 light the orbiting pairs
inline constexpr int kShapeClouds = 5;

// Level colours of the flares, v = 0..255; top byte 0xFF.
inline std::uint32_t flareGreen(int v) { return static_cast<std::uint32_t>((v * ((3 * v) / 4)) / 255); }
inline std::uint32_t fixedFlareColor(int v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    return 0xFF000000u + flareGreen(v) * 65536u + u * 256u + u;
}
inline std::uint32_t orbitColorA(int v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    return 0xFF000000u + u * 65536u + u * 256u + flareGreen(v);
}
inline std::uint32_t orbitColorB(int v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    return 0xFF000000u + u * 65536u + flareGreen(v) * 256u + u;
}
// A loud fixed band's colour: bits moved past bit 31 are lost, and a
// negative spin uses its low five bits in two's complement.
inline std::uint32_t loudBandColor(std::int32_t spinAngle) {
    return 0xFFBFFFBFu << (static_cast<std::uint32_t>(spinAngle) & 31u);
}

inline int capLevel(int v) { return v > 255 ? 255 : v; }

// Adds without overflow: wraps as two's complement.
inline std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The turn of spinAngle for a frame whose eight burst levels sum to
// levelSum, and whether and how high it lifts the orbit. Negative turns are
// the loud backward ones.
struct Spin {
    int turn;
    bool lifts;
    std::int32_t rise;
};
inline Spin spinFor(int levelSum, int height) {
    int d = levelSum / 64;
    if (d < 1) d = 1;
    Spin spin{d, false, 0};
    if (d >= 18) {
        spin.lifts = true;
        spin.rise = static_cast<std::int32_t>((d * static_cast<std::int64_t>(height)) / 60);
    }
    if (d >= 26) spin.turn = -d;
    return spin;
}

// Which bins close a band: a band closes at the first bin whose logarithm
// reaches the threshold, the logarithm of the bin that opened it plus
// bandStep (for the first band, of bin 8). It depends on bandStep alone.
struct BandLayout {
    std::uint64_t bandStepBits;
    bool closes[kOrbitWalkEnd];
};

inline BandLayout bandLayoutFor(double bandStep) {
    BandLayout layout{std::bit_cast<std::uint64_t>(bandStep), {}};
    double threshold = std::log(8.0) + bandStep;
    for (int i = kBurstBins; i < kOrbitWalkEnd; ++i) {
        const double l = std::log(static_cast<double>(i));
        if (l < threshold) continue;
        layout.closes[i] = true;
        threshold = l + bandStep;
    }
    return layout;
}

// The layout of the bandStep that initialize sets, worked out once when the
// module is loaded; other values are worked out frame by frame.
inline const BandLayout kDefaultBandLayout = bandLayoutFor(std::log(255.0) / 12.0);

// Walks one frame. The sink receives, in call order,
//   burst(cloud, level)
//   flare(cloud, centerX, centerY, angle, level, color)
// with state.flareTilt stored before each flare. Changes spinAngle, beatLift
// and flareTilt as the frame moves them on.
template <class Sink>
void walkFrame(PluginState& state, int width, int height, const AudioFrame& audio, Sink& sink) {
    const std::uint8_t* s0 = audio.spectrum[0];
    const std::uint8_t* s1 = audio.spectrum[1];

    int levelSum = 0;
    for (int i = 0; i < kBurstBins; ++i) {
        const int level = capLevel(s0[i] + s1[i]);
        sink.burst(i % kShapeClouds, level);
        levelSum += level;
    }

    // Fixed flares. A band closes at the first bin whose logarithm reaches
    // the threshold; that bin opens the next band.
    const std::int64_t h = height;
    const int fixedX = width / 2;
    const int fixedY = static_cast<int>((2 * h) / 7);
    BandLayout computed;
    const BandLayout* layout = &kDefaultBandLayout;
    if (std::bit_cast<std::uint64_t>(state.bandStep) != layout->bandStepBits) {
        computed = bandLayoutFor(state.bandStep);
        layout = &computed;
    }
    int sum = 0;
    int band = 0;
    for (int i = kBurstBins; i < kFixedWalkEnd; ++i) {
        if (!layout->closes[i]) {
            sum += s0[i] + s1[i];
            continue;
        }
        int tilt, level;
        std::uint32_t color;
        if (sum > 512) {
            tilt = 270;
            level = 255;
            color = loudBandColor(state.spinAngle);
        } else {
            tilt = 90;
            level = capLevel(sum);
            color = fixedFlareColor(level);
        }
        state.flareTilt = tilt;
        sink.flare(band % kShapeClouds, fixedX, fixedY, tilt, level, color);
        sum = s0[i] + s1[i];
        ++band;
    }

    // Spin, lift and the two orbit positions.
    const Spin spin = spinFor(levelSum, height);
    if (spin.lifts && state.beatLift < spin.rise) state.beatLift = spin.rise;
    state.spinAngle = wrappingAdd(state.spinAngle, spin.turn);
    if (state.spinAngle > 360) state.spinAngle -= 360;
    const double co = sinDegMinus90(state.spinAngle);
    const double si = sinDeg(state.spinAngle);
    const double a = static_cast<double>((2 * static_cast<std::int64_t>(width)) / 7);
    const double cx = width / 2;
    const double b = height / 8;
    const double cy = static_cast<double>((4 * h) / 7);
    const double lift = state.beatLift;
    const int x1 = truncToInt(co * a + cx);
    const int y1 = truncToInt((si * b + cy) - lift);
    const int x2 = truncToInt((co * (-1.0)) * a + cx);
    const int y2 = truncToInt(((si * (-1.0)) * b + cy) - lift);
    if (state.beatLift > 0) state.beatLift -= 1;

    // Orbiting pairs: each array drives one flare of a pair.
    int sumA = sum;
    int sumB = sum;
    for (int i = kFixedWalkEnd; i < kOrbitWalkEnd; ++i) {
        if (!layout->closes[i]) {
            sumA += s0[i];
            sumB += s1[i];
            continue;
        }
        const int cloud = band % kShapeClouds;
        const int levelA = capLevel(sumA);
        state.flareTilt = state.spinAngle;
        sink.flare(cloud, x1, y1, 90, levelA, orbitColorA(levelA));
        const int levelB = capLevel(sumB);
        state.flareTilt = wrappingAdd(state.spinAngle, 180);
        sink.flare(cloud, x2, y2, 90, levelB, orbitColorB(levelB));
        sumA = s0[i];
        sumB = s1[i];
        ++band;
    }
}

}  // namespace skelmir
