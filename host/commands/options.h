// The ranges and defaults that commands share, so that --fps or --decay mean
// the same in every command, and how a number option is read and checked.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "host/base/plugin_facts.h"
#include "host/analysis/frame_analysis.h"
#include "host/picture/frame_fade.h"
#include "host/picture/picture_size.h"

namespace skelmir::host {

// A number option's accepted values, both ends included unless
// `aboveMin` (then only values greater than `min`); anything else, NaN and
// infinities among it, is a usage error.
template <class T>
struct Range {
    const char* name;
    T min;
    T max;
    bool aboveMin = false;
};

namespace limits {
// Times in a track: a hundred hours is far beyond any song or mix, and
// keeps every sample count well inside 64 bits.
inline constexpr double kLongestSeconds = 360000.0;

inline constexpr Range<int> kFps{"--fps", 1, 240};
inline constexpr Range<int> kJobs{"--jobs", 1, 64};
inline constexpr Range<double> kDecay{"--decay", kSmallestDecay, kLargestDecay};
inline constexpr Range<double> kStart{"--start", 0.0, kLongestSeconds};
inline constexpr Range<double> kDuration{"--duration", 0.0, kLongestSeconds, true};
inline constexpr Range<double> kAt{"--at", 0.0, kLongestSeconds};
inline constexpr Range<double> kExitAfter{"--exit-after", 0.0, kLongestSeconds};
// The widest any codec takes; each codec's own range is checked with it.
inline constexpr Range<int> kCrf{"--crf", 0, 63};
inline constexpr Range<std::int64_t> kSeed{"--seed", kSmallestSeed, kLargestSeed};
// Integrated loudness targets, LUFS: from very quiet to louder than any
// site plays.
inline constexpr Range<double> kLoudness{"--loudness", -50.0, -5.0};
// Raw sound on standard input; parec and pw-cat mix down to stereo.
inline constexpr Range<int> kRate{"--rate", FrameAnalysis::kLowestRate, FrameAnalysis::kHighestRate};
inline constexpr Range<int> kChannels{"--channels", 1, 2};
// The screen a window opens on, numbered from 0.
inline constexpr Range<int> kDisplay{"--display", 0, 63};
}  // namespace limits

namespace defaults {
inline constexpr int kFps = 60;
inline constexpr const char* kVideoSize = "1280x720";
inline constexpr const char* kShapeSize = "640x480";
inline constexpr double kDecay = kDefaultDecay;
inline constexpr int kJobs = 1;
// parec's own defaults, so that a bare `parec | skelmir live -` works.
inline constexpr int kRawRate = 44100;
inline constexpr int kRawChannels = 2;
}  // namespace defaults

// "-o,--output" -> "--output"; a positional's name stays as it is.
std::string longName(const std::string& names);

// The range as --help says it: "1 to 240", "greater than 0 and at most 5".
template <class T>
std::string bounds(const Range<T>& range);

// Adds `range.name` (plus `shortName`, e.g. "-j") to `command`, bound to
// `value`, read as a decimal number and checked against the range as it is
// parsed.
template <class T>
CLI::Option* addNumber(CLI::App& command, const Range<T>& range, T& value, const std::string& help,
                       const std::string& shortName = "");
// An option that may be left out: `value` stays empty then.
template <class T>
CLI::Option* addNumber(CLI::App& command, const Range<T>& range, std::optional<T>& value, const std::string& help,
                       const std::string& shortName = "");

// The same check for values that do not come from the command line.
void checkRange(const Range<int>& range, int value);
void checkRange(const Range<double>& range, double value);

// What --help says of the files every command that loads the plug-in takes.
inline constexpr const char* kPluginHelp =
    "Plug-in file (default: Skelmir.svp next to skelmir, or in ../lib/skelmir)";
inline constexpr const char* kSettingsHelp =
    "Settings file (default: $XDG_CONFIG_HOME/skelmir/Skelmir.ini, created on first use)";
inline constexpr const char* kDesignHelp =
    "Design to draw: a NAME from `skelmir designs` (yours first, then the gallery's) or a FILE; instead of "
    "--settings";
inline constexpr const char* kDecayHelp =
    "Brightness a pixel keeps from one frame to the next, 0 clearing to black (default: the design's, else 0.7)";
// How every command's help describes a picture size: "WHAT: WIDTHxHEIGHT,
// ..., or a name: 720p ...ALSO (default BY_DEFAULT)". The shell's completion
// offers the names it lists.
std::string sizeWords(const std::string& what, const std::string& also = "");
std::string sizeHelp(const std::string& what, const std::string& byDefault);

}  // namespace skelmir::host
