// Affine maps of the plane and their pairs: the building blocks of every shape.
#pragma once

namespace skelmir {

// new x = (a*x + b*y) + e; new y = (c*newX + d*y) + f. Note that the new y is
// computed from the new x.
struct AffineMap {
    double a, b, c, d, e, f;
};

// One level of the cloud builder applies `first` in place and appends the
// images under `second`.
struct MapPair {
    AffineMap first, second;
};

// Room for one formatted map pair, NUL included.
inline constexpr int kMapPairTextSize = 1024;

// Moves (x, y) by map, in double precision, in the order above.
void applyMap(double& x, double& y, AffineMap map);

// Sets pair from its text form: twelve numbers separated by commas and ended
// by ';'. Leaves pair unchanged unless the text holds exactly twelve numbers.
// Locale independent.
void parseMapPair(MapPair& pair, const char* text);

// Writes the text form of pair, four decimals per number, "." as decimal
// point whatever the locale, two blanks between the two maps, ';' at the end.
void formatMapPair(MapPair pair, char (&out)[kMapPairTextSize]);

}  // namespace skelmir
