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

// Writes to outX, outY, one after another, the first copies among the
// points xs[i], ys[i] for i = 0, step, 2 * step, ... below count, and
// returns how many there are. out has room for every point visited.
int keepFirstCopies(const double* xs, const double* ys, int count, int step, double* outX, double* outY);

// Fills state.drawPoints from clouds 0..4 and sets drawPointsReady.
void refreshDrawPoints(PluginState& state);

}  // namespace skelmir
