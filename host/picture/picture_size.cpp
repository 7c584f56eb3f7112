/*
 * Turns size options into checked pixel sizes and picks the size to draw at. One table of names
 * serves parsing, the help text and the list of sizes, so the three agree. chooseDrawSize ties the
 * rest together: it falls back on drawSizeFor, or parses the text and refuses a shape unlike the
 * output's. Bad input is thrown as a usage error that names the option.
 */
#include "host/picture/picture_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

// 16:9 sizes by their rows; "-vertical" turns them on end, "-square" keeps
// the short side.
struct NamedSize {
    const char* name;
    int width, height;
};
constexpr NamedSize kNamedSizes[] = {
    {"720p", 1280, 720}, {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160}};

// Matches the whole name, case included; `size` is left as it was when nothing matches.
bool namedSize(const std::string& text, Size& size) {
    for (const NamedSize& n : kNamedSizes) {
        const std::string name = n.name;
        if (text == name) {
            size = {n.width, n.height};
        } else if (text == name + "-vertical") {
            // 720p-vertical is 720x1280, and 720p-square 720x720.
            size = {n.height, n.width};
        } else if (text == name + "-square") {
            size = {n.height, n.height};
        } else {
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

std::string sizeNames() {
    std::string out;
    for (const NamedSize& n : kNamedSizes) out += (out.empty() ? "" : " ") + std::string(n.name);
    return out + " (16:9), each also NAME-vertical (9:16) and NAME-square";
}

std::vector<NamedSizeOf> namedSizes() {
    std::vector<NamedSizeOf> out;
    for (const NamedSize& n : kNamedSizes) {
        for (const char* form : {"", "-vertical", "-square"}) {
            NamedSizeOf named{std::string(n.name) + form, {}};
            // Sized by the parser's own lookup; the result needs no check, as each form built here
            // is one it knows.
            namedSize(named.name, named.size);
            out.push_back(named);
        }
    }
    return out;
}

std::string sizeText(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

Size parseSize(const std::string& text, const std::string& option) {
    Size named;
    if (namedSize(text, named)) return named;
    char x = 0;
    char rest = 0;
    long long w = 0, h = 0;
    // `rest` catches anything after the height: "1280x720p" converts four items and is refused,
    // "1280x" only two.
    if (std::sscanf(text.c_str(), "%lld%c%lld%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) {
        throw usageError("bad " + option + " " + text +
                         ": write it as WIDTHxHEIGHT, e.g. 1280x720, or a name: " + sizeNames());
    }
    // Compared as long long, before the casts to int could cut a large number down into range.
    if (w < kSmallestSide || h < kSmallestSide || w > kLargestSide || h > kLargestSide) {
        throw usageError("bad " + option + " " + text + ": each side must be " + std::to_string(kSmallestSide) +
                         " to " + std::to_string(kLargestSide) + " pixels");
    }
    return Size{static_cast<int>(w), static_cast<int>(h)};
}

Size drawSizeFor(Size output) {
    if (output.height < kScaledFromRows) return output;
    // The width follows the height's scale: 1080x1920 becomes 1080 * 720 / 1920 = 405, so 405x720.
    const int w = static_cast<int>(std::lround(static_cast<double>(output.width) * kDrawRows / output.height));
    // A very narrow picture could round to width 0.
    return {std::max(w, 1), kDrawRows};
}

std::string drawSizeRule() {
    return "pictures of " + std::to_string(kScaledFromRows) + " rows or more are drawn " +
           std::to_string(kDrawRows) +
           " rows high (the same shape) and scaled up, so that loud flares keep the soft round glow they were "
           "designed with";
}

Size chooseDrawSize(const std::string& text, Size output, const std::string& option) {
    if (text.empty()) return drawSizeFor(output);
    if (text == "native") return output;
    const Size draw = parseSize(text, option);
    if (!sameShape(draw, output)) {
        throw usageError(option + " " + text + " and the output's " + sizeText(output) + " have different shapes");
    }
    return draw;
}

bool sameShape(Size draw, Size output) {
    const double drawShape = static_cast<double>(draw.width) / draw.height;
    const double outputShape = static_cast<double>(output.width) / output.height;
    // The ratio makes the tolerance relative: 854x480 against 1920x1080 is 1.0008 and passes,
    // 1280x800 is 0.9 and fails. Heights must not be 0.
    return std::fabs(drawShape / outputShape - 1.0) <= 0.01;
}

}  // namespace skelmir::host
