/*
 * Builds from each shape cloud one list of distinct points for bursts and one for flares, spotting
 * repeats with a hash table rebuilt for every pass.
 */
#include "render/draw_points.h"

#include <bit>
#include <cstdint>

namespace skelmir {

namespace {

// An open-addressing set of points seen so far, as indices into the kept
// lists; twice as many slots as a cloud has points keeps probes short.
constexpr int kSlotBits = 12;
constexpr int kSlots = 1 << kSlotBits;
static_assert(kSlots >= 2 * kCloudPoints);

// The top 12 bits, which the multiplications let all input bits reach, give a slot in 0..4095.
std::uint32_t slotOf(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t mixed = (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full);
    return static_cast<std::uint32_t>((mixed ^ (mixed >> 29)) >> (64 - kSlotBits));
}

}  // namespace

int keepFirstCopies(const double* xs, const double* ys, int count, int step, double* outX, double* outY) {
    std::int16_t slots[kSlots];
    for (std::int16_t& slot : slots) slot = -1;
    int kept = 0;
    for (int i = 0; i < count; i += step) {
        // Compares bits, not values: 0.0 and -0.0 stay two points.
        const std::uint64_t x = std::bit_cast<std::uint64_t>(xs[i]);
        const std::uint64_t y = std::bit_cast<std::uint64_t>(ys[i]);
        std::uint32_t slot = slotOf(x, y);
        bool seen = false;
        // Ends at an empty slot; at least half stay empty while no more than kCloudPoints points
        // are visited.
        while (slots[slot] >= 0) {
            const int at = slots[slot];
            if (std::bit_cast<std::uint64_t>(outX[at]) == x && std::bit_cast<std::uint64_t>(outY[at]) == y) {
                seen = true;
                break;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        if (seen) continue;
        slots[slot] = static_cast<std::int16_t>(kept);
        outX[kept] = xs[i];
        outY[kept] = ys[i];
        ++kept;
    }
    return kept;
}

void refreshDrawPoints(PluginState& state) {
    for (int k = 0; k < kShapeRecipeCount; ++k) {
        DrawPoints& points = state.drawPoints[k];
        // Bursts use even indices only, so a copy at index 3 must not remove the same point at
        // index 4.
        points.burstCount =
            keepFirstCopies(state.cloudX[k], state.cloudY[k], kCloudPoints, 2, points.burstX, points.burstY);
        points.flareCount =
            keepFirstCopies(state.cloudX[k], state.cloudY[k], kCloudPoints, 1, points.flareX, points.flareY);
    }
    state.drawPointsReady = true;
}

}  // namespace skelmir
