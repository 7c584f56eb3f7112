// The one table of the options that commands share: each number's range
// and each default, so that --fps or --size mean the same in every command,
// and the helpers that add them to a command's line.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "host/outputs/live_testing.h"
#include "host/picture/frame_fade.h"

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
inline constexpr Range<double> kDecay{"--decay", 0.0, 1.0};
inline constexpr Range<double> kStart{"--start", 0.0, kLongestSeconds};
inline constexpr Range<double> kDuration{"--duration", 0.0, kLongestSeconds, true};
inline constexpr Range<double> kAt{"--at", 0.0, kLongestSeconds};
inline constexpr Range<double> kExitAfter{"--exit-after", 0.0, kLongestSeconds};
// Each side of a picture, in pixels.
inline constexpr Range<int> kSide{"--size", 16, 8192};
// The widest any codec takes; each codec's own range is checked with it.
inline constexpr Range<int> kCrf{"--crf", 0, 63};
// What the plug-in's clock may say: an unsigned 32-bit count of seconds.
inline constexpr Range<std::int64_t> kSeed{"--seed", 0, 4294967295};
// Integrated loudness targets, LUFS: from very quiet to louder than any
// site plays.
inline constexpr Range<double> kLoudness{"--loudness", -50.0, -5.0};
// Raw sound on standard input; parec and pw-cat mix down to stereo.
inline constexpr Range<int> kRate{"--rate", 8000, 192000};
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

struct Size {
    int width = 0;
    int height = 0;
};

// Parses "WxH" or a size name (sizeNames()); a usage error for anything but
// limits::kSide on each side. `option` names the option in the message.
Size parseSize(const std::string& text, const std::string& option = "--size");

// The names parseSize takes, for --help: "720p 1080p 1440p 2160p" (16:9),
// each also with "-vertical" (9:16) and "-square".
std::string sizeNames();

// Adds `range.name` (plus `shortName`, e.g. "-j") to `command`, bound to
// `value`, checked against the range as it is parsed.
CLI::Option* addNumber(CLI::App& command, const Range<int>& range, int& value, const std::string& help,
                       const std::string& shortName = "");
CLI::Option* addNumber(CLI::App& command, const Range<double>& range, double& value, const std::string& help);
// Options that may be left out: `value` stays empty then.
CLI::Option* addNumber(CLI::App& command, const Range<int>& range, std::optional<int>& value, const std::string& help,
                       const std::string& shortName = "");
CLI::Option* addNumber(CLI::App& command, const Range<double>& range, std::optional<double>& value,
                       const std::string& help);
CLI::Option* addNumber(CLI::App& command, const Range<std::int64_t>& range, std::optional<std::int64_t>& value,
                       const std::string& help);

// The same check for values that do not come from the command line.
void checkRange(const Range<int>& range, int value);
void checkRange(const Range<double>& range, double value);

// Options of every command that loads the plug-in.
CLI::Option* addPluginOption(CLI::App& command, std::string& value);
CLI::Option* addSettingsOption(CLI::App& command, std::string& value, const std::string& extra = "");

// The hidden --exit-after and --screenshot of a live window; `needs`, if
// given, is the option they go with.
void addLiveTestingOptions(CLI::App& command, LiveTesting& testing, CLI::Option* needs = nullptr);

}  // namespace skelmir::host
