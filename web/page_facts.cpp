// Writes js/facts.js, the page's copy of what the C++ knows: the
// descriptor's layout and the checks made of it, ranges and defaults, the
// settings keys, the down-mix. Built with the web build's compiler and run
// under node while the site is made, so the page restates none of them and
// the layout is wasm32's.
//
//   skelmir_page_facts OUT.js
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "fractal/cloud_builder.h"
#include "host/analysis/downmix.h"
#include "host/base/plugin_facts.h"
#include "host/designs/design.h"
#include "host/designs/design_measures.h"
#include "host/engine/design_show.h"
#include "host/picture/frame_fade.h"
#include "host/picture/picture_size.h"
#include "host/picture/title_rules.h"
#include "plugin/plugin_abi.h"

namespace {

using namespace skelmir::host;

// The most channels the browsers' decoders hand the page (Web Audio's
// AudioBuffer holds 32); each count gets its row of the down-mix.
constexpr int kMostChannels = 32;

// The parameter list is deduced from the pointer's type alone and the pointer is not read, so a
// null one made on the spot is enough.
template <class R, class... Arguments>
constexpr int arity(R (*)(Arguments...)) {
    return static_cast<int>(sizeof...(Arguments));
}

// The shortest decimal that reads back as `value`.
std::string number(double value) {
    // Room for the longest case: a sign, 17 digits, a point, an exponent such as e-308 and the
    // closing zero come to 25 bytes.
    char text[32];
    // Whole numbers as they are (%g would write 30 as 3e+01).
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // Below 1e15 a whole double is printed exactly, in at most 15 digits and a sign.
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Tries one significant digit more each time until the text reads back as the same double. 0.5
    // stops at the first try. Seventeen digits bring any finite double back, so the last try
    // serves even when no earlier one did.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

// Puts the text between the quotes as it stands, so it is for names and keys with no quote,
// backslash or line break in them. Other text goes through jsString.
std::string quoted(const char* text) { return std::string("'") + text + "'"; }

std::string list(std::span<const char* const> texts) {
    std::string out;
    // The separator is chosen while out still lacks this item, so the first gets none. No texts at
    // all give [].
    for (const char* text : texts) out += (out.empty() ? "" : ", ") + quoted(text);
    return "[" + out + "]";
}

// Each float is widened to double before it is written, so the page gets the exact value the C++
// holds: 0.5f becomes 0.5, but 0.1f becomes 0.10000000149011612, not 0.1.
std::string list(const std::vector<float>& values) {
    std::string out;
    for (float value : values) out += (out.empty() ? "" : ", ") + number(value);
    return "[" + out + "]";
}

// A JavaScript string of UTF-8 `text`, its characters past ASCII escaped.
std::string jsString(const char* text) {
    std::string out = "'";
    // Read as unsigned bytes, since a signed char would make those from 0x80 up negative and they
    // would pass for ASCII below. The text must be well-formed UTF-8 ended by a zero: the sequence
    // lengths are taken from the lead bytes without a check.
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != 0;) {
        // The number of bytes that follow the lead byte: none below 0x80, one below 0xE0, two
        // below 0xF0, otherwise three.
        const int more = *at < 0x80 ? 0 : *at < 0xE0 ? 1 : *at < 0xF0 ? 2 : 3;
        // The shift leaves only the lead byte's share of the character: five bits with one byte to
        // follow, four with two, three with three.
        unsigned long c = more == 0 ? *at : *at & (0x3F >> more);
        for (int i = 0; i < more; ++i) c = (c << 6) | (*++at & 0x3F);
        ++at;
        char escape[16];
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            std::snprintf(escape, sizeof escape, "\\u%04lX", c);
            out += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\u{%lX}", c);
            out += escape;
        }
    }
    return out + "'";
}

std::string shares(const TitleAreaShares& s) {
    return "{ left: " + number(s.left) + ", top: " + number(s.top) + ", width: " + number(s.width) +
           ", height: " + number(s.height) + " }";
}

std::string range(double smallest, double largest) {
    return "{ min: " + number(smallest) + ", max: " + number(largest) + " }";
}

// Builds the whole text in memory, so main opens no file before it is complete. Fractions go
// through number() because a stream by itself keeps only six significant digits.
std::string facts() {
    std::ostringstream js;
    js << "// What the page shares with the native host, written by the web build from\n"
          "// the host's C++ (web/page_facts.cpp); edit that, not this.\n\n";

    js << "// QueryModule's descriptor as this host reads it (host/base/plugin_facts.h,\n"
          "// plugin/plugin_abi.h): the one version, the requirements met, each field's\n"
          "// byte offset in wasm32 and each entry point's number of arguments.\n";
    js << "export const DESCRIPTOR_VERSION = " << kDescriptorVersion << ";\n";
    js << "export const REQUIREMENTS_MET = " << kRequirementsMet << ";\n";
    // The offsets follow the struct by themselves, but the field names in the text are typed by
    // hand: a renamed or added field has to be changed here too.
    js << "export const DESCRIPTOR_FIELDS = { version: " << offsetof(PluginDescriptor, version)
       << ", name: " << offsetof(PluginDescriptor, name)
       << ", requirements: " << offsetof(PluginDescriptor, requirements)
       << ", initialize: " << offsetof(PluginDescriptor, initialize)
       << ", render: " << offsetof(PluginDescriptor, render)
       << ", saveSettings: " << offsetof(PluginDescriptor, saveSettings)
       << ", loadSettings: " << offsetof(PluginDescriptor, loadSettings) << " };\n";
    // The empty braces make null pointers of each entry point's type, all that arity needs. The
    // counts therefore change with the types in the plugin's header.
    js << "export const ENTRY_POINTS = [['initialize', " << arity(SkelmirInitializeFn{}) << "], ['render', "
       << arity(SkelmirRenderFn{}) << "], ['saveSettings', " << arity(SkelmirSaveSettingsFn{}) << "], ['loadSettings', "
       << arity(SkelmirLoadSettingsFn{}) << "]];\n";
    js << "export const AUDIO_FRAME_BYTES = " << sizeof(AudioFrame) << ";\n\n";

    js << "// Brightness kept from frame to frame (host/picture/frame_fade.h).\n";
    js << "export const DECAY = { default: " << number(kDefaultDecay) << ", min: " << number(kSmallestDecay)
       << ", max: " << number(kLargestDecay) << " };\n";
    js << "// Each side of a picture, in pixels (host/picture/picture_size.h).\n";
    js << "export const SIDE = " << range(kSmallestSide, kLargestSide) << ";\n";
    js << "// The size names --size takes, with their sizes.\n";
    js << "export const SIZE_NAMES = {\n";
    // Names are quoted as keys, so one that starts with a digit or holds a hyphen is still valid
    // JavaScript.
    for (const NamedSizeOf& named : namedSizes()) {
        js << "  '" << named.name << "': { width: " << named.size.width << ", height: " << named.size.height << " },\n";
    }
    js << "};\n";
    js << "// What the module's clock may say, and so a seed (host/base/plugin_facts.h).\n";
    // Double holds every whole number up to 2^53 exactly, and JavaScript's own numbers have the
    // same limit.
    js << "export const SEED = " << range(static_cast<double>(kSmallestSeed), static_cast<double>(kLargestSeed))
       << ";\n\n";

    js << "// Where titles go and how large they are (host/picture/title_rules.h): the\n"
          "// area as shares of the frame's width and height, for frames higher than\n"
          "// wide and for others; the start sizes in thousandths of the shorter side;\n"
          "// the smallest size, each shrink step and how many times smaller a part\n"
          "// may become; lines per part; the shadow's divisor; the ellipsis.\n";
    // The ellipsis is the one text here written with jsString, so that it may hold characters past
    // ASCII and the output still be plain ASCII there.
    js << "export const TITLE = {\n"
       << "  verticalArea: " << shares(kVerticalTitleArea) << ",\n"
       << "  area: " << shares(kTitleArea) << ",\n"
       << "  perMille: { title: " << kTitlePerMille << ", subtitle: " << kSubtitlePerMille << " },\n"
       << "  smallestPixels: " << kSmallestTitlePixels << ",\n"
       << "  shrinkStep: " << number(kTitleShrinkStep) << ",\n"
       << "  shrinkLimit: " << kTitleShrinkLimit << ",\n"
       << "  lines: " << kTitleLines << ",\n"
       << "  shadowDivisor: " << kTitleShadowDivisor << ",\n"
       << "  ellipsis: " << jsString(kTitleEllipsis) << ",\n"
       << "};\n\n";

    js << "// The keys of the module's settings section, in the order it saves them.\n";
    js << "export const SETTINGS_KEYS = " << list(kSettingsKeys) << ";\n";
    js << "export const MAP_PAIR_KEYS = " << list(kMapPairKeys) << ";\n";
    js << "export const RECIPE_KEYS = " << list(kRecipeKeys) << ";\n";
    js << "export const TEST_MODE_KEY = " << quoted(kTestModeKey) << ";\n";
    js << "export const TEST_SET_KEY = " << quoted(kTestSetKey) << ";\n";
    js << "// Characters of a recipe that the module reads.\n";
    js << "export const RECIPE_LENGTH = " << skelmir::kRecipeLength << ";\n\n";

    js << "// A design file's own section and keys, and the size of the test views its\n"
          "// shapes are judged and shown from (host/designs/).\n";
    js << "export const DESIGN_SECTION = " << quoted(kDesignSection) << ";\n";
    js << "export const DESCRIPTION_KEY = " << quoted(kDescriptionKey) << ";\n";
    js << "export const DECAY_KEY = " << quoted(kDecayKey) << ";\n";
    js << "export const DESIGN_VIEW = { width: " << measures::kViewWidth << ", height: " << measures::kViewHeight
       << " };\n";
    js << "// Seconds between changes of design (host/engine/design_show.h, --change-every's).\n";
    js << "export const CHANGE_EVERY = { default: " << number(DesignShow::kDefaultChange)
       << ", min: " << number(DesignShow::kShortestChange) << ", max: " << number(DesignShow::kLongestChange)
       << " };\n\n";

    js << "// Each channel's weight in the left and the right of the stereo the\n"
          "// analysis reads, for files of 1 to "
       << kMostChannels
       << " channels in the WAV order, as the\n"
          "// browser gives them (host/analysis/downmix.h).\n";
    js << "export const DOWN_MIX = {\n";
    // The rows are keyed by the channel count itself, from 1, so a reader looks up the count
    // without subtracting one.
    for (int channels = 1; channels <= kMostChannels; ++channels) {
        // Each row comes from the host's own functions, so a change to its weights reaches the
        // page the next time this runs.
        const DownMix mix = downMixOf(defaultLayout(channels, false));
        js << "  " << channels << ": { left: " << list(mix.left) << ", right: " << list(mix.right) << " },\n";
    }
    js << "};\n";
    return js.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage returns 2 and a failed write 1, so a build script can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.js\n", argv[0]);
        return 2;
    }
    const std::string text = facts();
    // The text goes to a file beside the target and takes the target's name only when finished, so
    // a failed write leaves an earlier OUT.js as it was.
    const std::string part = std::string(argv[1]) + ".part";
    // Binary mode keeps the line ends as they are on every platform.
    std::FILE* out = std::fopen(part.c_str(), "wb");
    // The order matters: each step runs only if the one before succeeded. fclose is checked
    // because buffered bytes may reach the disk only then, so a full disk can show up there, and
    // it must come before the rename.
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0 ||
        std::rename(part.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        // The result is ignored, as there may be no such file when the open failed.
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
