#include "fractal/cloud_builder.h"

namespace skelmir {

namespace {
const MapPair& pairFor(char choice, const MapPair (&pairs)[kMapPairCount]) {
    if (choice >= '1' && choice <= '6') return pairs[choice - '1'];
    return pairs[kMapPairCount - 1];
}
}  // namespace

int doubleCloud(double* xs, double* ys, int count, MapPair pair) {
    // The image under `second` goes straight to its slot behind the old
    // points before `first` moves the point in place: the same values as
    // working from a copy of the old points, without the copy.
    for (int k = 0; k < count; ++k) {
        double x2 = xs[k];
        double y2 = ys[k];
        applyMap(x2, y2, pair.second);
        xs[count + k] = x2;
        ys[count + k] = y2;
        applyMap(xs[k], ys[k], pair.first);
    }
    return 2 * count;
}

int buildCloud(double* xs, double* ys, int count, const Recipe& recipe, const MapPair (&pairs)[kMapPairCount]) {
    for (int level = 0; level < kRecipeLength; ++level) {
        count = doubleCloud(xs, ys, count, pairFor(recipe[level], pairs));
    }
    return count;
}

}  // namespace skelmir
