// The module's one state record and the entry points' internal forms.
#pragma once

#include <cstdint>

#include "fractal/affine_map.h"
#include "fractal/cloud_builder.h"
#include "plugin/plugin_abi.h"

namespace skelmir {

inline constexpr int kCloudCount = 6;      // clouds 0..4 from the recipes, 5 the test cloud
inline constexpr int kCloudPoints = 1536;  // 3 * 2^9
inline constexpr int kTestCloud = 5;
inline constexpr int kShapeRecipeCount = 5;

// The points of one shape cloud that bursts and flares visit, in cloud
// order with later copies of a point left out (render/draw_points.h).
// Bursts visit every second point. A list from which nothing was left out
// is not used: drawing reads the cloud itself.
struct DrawPoints {
    double burstX[kCloudPoints / 2];
    double burstY[kCloudPoints / 2];
    double flareX[kCloudPoints];
    double flareY[kCloudPoints];
    int burstCount;  // kCloudPoints / 2 when nothing was left out
    int flareCount;  // kCloudPoints when nothing was left out
};

// Everything the module keeps between calls. All zero at load.
struct PluginState {
    char testMode[2];                 // "TESTMODE"; first character '1' = test view
    double bandStep;                  // ln(255) / 12, set by initialize
    MapPair mapPairs[kMapPairCount];  // "W1".."W7"
    Recipe testRecipe;                // "TESTSET"
    double cloudX[kCloudCount][kCloudPoints];
    double cloudY[kCloudCount][kCloudPoints];
    Recipe recipes[kShapeRecipeCount];  // "SET1".."SET5"
    std::int32_t beatLift;              // rows the orbit is lifted toward row 0
    std::int32_t flareTilt;             // second angle of the next flare
    std::int32_t spinAngle;             // orbit angle, whole degrees; may go negative
    // Set by the first loadSettings. Until then saveSettings writes nothing,
    // so an early save cannot replace a user's file with zeros.
    bool settingsLoaded;
    // Derived from clouds 0..4 by the first frame drawn after
    // drawPointsReady was cleared; whatever changes those clouds clears it.
    bool drawPointsReady;
    DrawPoints drawPoints[kShapeRecipeCount];
};

// The display name, also the settings section.
inline constexpr const char* kPluginName = "Skelmir Arc";

// Seed points written by initialize into points 0..2 of every cloud.
inline constexpr double kSeedX[3] = {0.0, 1.0, 0.5};
inline constexpr double kSeedY[3] = {0.0, 0.0, 0.28867513333333333};

// Writes the seed points, seeds this thread's random generator with `now`
// (seconds since 1970), resets the animation and sets bandStep.
void initialize(PluginState& state, std::uint32_t now);

// One frame: the test view when testMode starts with '1', else the full
// picture. Returns 1.
int render(PluginState& state, std::uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio);

}  // namespace skelmir
