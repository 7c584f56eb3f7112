// SCAFFOLD: replaced by the real locale-independent parser and formatter.
#include <cstdio>
#include <cstdlib>

#include "fractal/affine_map.h"

namespace skelmir {
void parseMapPair(MapPair& pair, const char* text) {
    double v[12];
    int n = std::sscanf(text, "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    if (n != 12) return;
    pair = {{v[0], v[1], v[2], v[3], v[4], v[5]}, {v[6], v[7], v[8], v[9], v[10], v[11]}};
}
void formatMapPair(MapPair p, char (&out)[kMapPairTextSize]) {
    std::snprintf(out, sizeof out, "%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,  %.4f,%.4f,%.4f,%.4f,%.4f,%.4f;",
                  p.first.a, p.first.b, p.first.c, p.first.d, p.first.e, p.first.f, p.second.a,
                  p.second.b, p.second.c, p.second.d, p.second.e, p.second.f);
}
}  // namespace skelmir
