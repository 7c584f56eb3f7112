// A design's map pairs and recipes as numbers, and the clouds they build,
// by the rules the settings file documents (docs/settings-file.md): a map
// takes (x, y) to x' = a·x + b·y + e, then y' = c·x' + d·y + f; a recipe's
// nine characters pick the pair of each level, and each level doubles the
// points, from the three seed points to 1536. The plug-in builds its clouds
// by the same rules; the host builds them to judge a design before the
// plug-in draws it (how far a cloud reaches, how much a map stretches).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skelmir::host {

struct AffineMap {
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

struct MapPair {
    AffineMap first, second;
};

inline constexpr int kPairCount = 7;
inline constexpr int kRecipeCount = 5;
inline constexpr int kRecipeLength = 9;
inline constexpr int kCloudPoints = 1536;

// The twelve numbers of a map pair in the form the plug-in writes and reads
// whole: plain decimals (a sign, digits, one point) of at most nine
// characters, a comma between them, blanks allowed, ';' at the end and
// nothing but blanks after it. Anything else is nullopt: the plug-in reads
// some such texts otherwise than they look (it cuts long numbers, keeps
// the old pair for a text it cannot read), so a design must not hold them.
std::optional<MapPair> readMapPair(std::string_view text);

// The plug-in's own form: four decimals, two blanks between the maps.
// Values are rounded to four decimals first; -0 is written as 0.
std::string mapPairText(const MapPair& pair);

// Which pair a recipe character picks: '1'..'6' pairs 0..5, else pair 6.
int pairIndexOf(char choice);

struct Point {
    double x, y;
};

// The cloud of `recipe` (nine characters; a shorter one is read as the
// plug-in reads it, with pair 7 for the missing levels) from the seed
// points, in the plug-in's order.
std::vector<Point> buildCloud(std::string_view recipe, const std::array<MapPair, kPairCount>& pairs);

// The most the map's linear part stretches any distance: its largest
// singular value. Below 1, the map is a contraction.
double largestStretch(const AffineMap& map);

// The map as a plain 2x2 matrix and offset: (x, y) -> (m11 x + m12 y + tx,
// m21 x + m22 y + ty), and back. The settings' form needs m11 != 0.
struct PlainMap {
    double m11, m12, m21, m22, tx, ty;
};
PlainMap plainOf(const AffineMap& map);
std::optional<AffineMap> affineOf(const PlainMap& map);

}  // namespace skelmir::host
