// The points bursts and flares draw, taken once from the shape clouds.
//
// Clouds often hold the same point more than once (a map pair whose maps
// share a fixed point puts copies of it at every level). A later copy, with
// the same bits in X and Y, goes through the same arithmetic as the first
// in every call and lands on the same pixel, and ORing a dot again changes
// nothing; a copy that would end a call comes after its first copy, which
// ends the call before it. So the lists keep first copies only, in cloud
// order, and draw every picture as the whole clouds do.
#pragma once

#include "plugin/plugin_state.h"

namespace skelmir {

// Keeps in `out` the first copies among count points xs[i], ys[i] visited
// with the given step, each at the position a step after the one before;
// returns the count a drawing operation visiting with that step reads.
int keepFirstCopies(const double* xs, const double* ys, int count, int step, double* outX,
                    double* outY);

// Fills state.drawPoints from clouds 0..4 and sets drawPointsReady.
void refreshDrawPoints(PluginState& state);

}  // namespace skelmir
