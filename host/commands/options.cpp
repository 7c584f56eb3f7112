#include "host/commands/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

template <class T>
std::string bounds(const Range<T>& range) {
    if (range.aboveMin) return "greater than " + number(range.min) + " and at most " + number(range.max);
    return number(range.min) + " to " + number(range.max);
}

template <class T>
bool inRange(const Range<T>& range, double value) {
    if (!(value >= range.min && value <= range.max)) return false;  // NaN fails here too
    return !(range.aboveMin && value == range.min);
}

template <class T>
std::string rangeText(const Range<T>& range) {
    return std::string(range.name) + " must be " + bounds(range);
}

// Why `text` is not a number of the range; empty when it is one.
template <class T>
std::string whyNot(const Range<T>& range, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    const bool whole = end != begin && *end == '\0';
    if (!whole || !std::isfinite(value) || !inRange(range, value) ||
        (std::is_integral_v<T> && value != std::floor(value))) {
        // CLI11 puts the option's name in front.
        return "must be " + bounds(range) + (std::is_integral_v<T> ? " (a whole number)" : "") + ", not " + text;
    }
    return "";
}

}  // namespace

namespace {

// 16:9 sizes by their rows; "-vertical" turns them on end, "-square" keeps
// the short side.
struct NamedSize {
    const char* name;
    int width, height;
};
constexpr NamedSize kNamedSizes[] = {
    {"720p", 1280, 720}, {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160}};

bool namedSize(const std::string& text, Size& size) {
    for (const NamedSize& n : kNamedSizes) {
        const std::string name = n.name;
        if (text == name) {
            size = {n.width, n.height};
        } else if (text == name + "-vertical") {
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

Size parseSize(const std::string& text, const std::string& option) {
    const auto& side = limits::kSide;
    Size named;
    if (namedSize(text, named)) return named;
    char x = 0;
    char rest = 0;
    long long w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%lld%c%lld%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) {
        throw usageError("bad " + option + " " + text +
                         ": write it as WIDTHxHEIGHT, e.g. 1280x720, or a name: " + sizeNames());
    }
    if (w < side.min || h < side.min || w > side.max || h > side.max) {
        throw usageError("bad " + option + " " + text + ": each side must be " + std::to_string(side.min) + " to " +
                         std::to_string(side.max) + " pixels");
    }
    return Size{static_cast<int>(w), static_cast<int>(h)};
}

CLI::Option* addNumber(CLI::App& command, const Range<int>& range, int& value, const std::string& help,
                       const std::string& shortName) {
    const std::string names = shortName.empty() ? range.name : shortName + "," + range.name;
    return command.add_option(names, value, help + "; " + bounds(range))
        ->check(CLI::Validator([range](std::string& text) { return whyNot(range, text); }, "", ""))
        ->capture_default_str();
}

CLI::Option* addNumber(CLI::App& command, const Range<double>& range, double& value, const std::string& help) {
    return command.add_option(range.name, value, help + "; " + bounds(range))
        ->check(CLI::Validator([range](std::string& text) { return whyNot(range, text); }, "", ""))
        ->capture_default_str();
}

CLI::Option* addNumber(CLI::App& command, const Range<int>& range, std::optional<int>& value, const std::string& help,
                       const std::string& shortName) {
    const std::string names = shortName.empty() ? range.name : shortName + "," + range.name;
    return command
        .add_option_function<int>(
            names, [&value](const int& given) { value = given; }, help + "; " + bounds(range))
        ->check(CLI::Validator([range](std::string& text) { return whyNot(range, text); }, "", ""));
}

CLI::Option* addNumber(CLI::App& command, const Range<double>& range, std::optional<double>& value,
                       const std::string& help) {
    return command
        .add_option_function<double>(
            range.name, [&value](const double& given) { value = given; }, help + "; " + bounds(range))
        ->check(CLI::Validator([range](std::string& text) { return whyNot(range, text); }, "", ""));
}

CLI::Option* addNumber(CLI::App& command, const Range<std::int64_t>& range, std::optional<std::int64_t>& value,
                       const std::string& help) {
    return command
        .add_option_function<std::int64_t>(
            range.name, [&value](const std::int64_t& given) { value = given; }, help + "; " + bounds(range))
        ->check(CLI::Validator([range](std::string& text) { return whyNot(range, text); }, "", ""));
}

void checkRange(const Range<int>& range, int value) {
    if (!inRange(range, value)) throw usageError(rangeText(range));
}

void checkRange(const Range<double>& range, double value) {
    if (!inRange(range, value)) throw usageError(rangeText(range));
}

CLI::Option* addPluginOption(CLI::App& command, std::string& value) {
    return command.add_option("--plugin", value,
                              "Plug-in file (default: Skelmir.svp next to skelmir, or in ../lib/skelmir)");
}

CLI::Option* addSettingsOption(CLI::App& command, std::string& value, const std::string& extra) {
    return command.add_option(
        "--settings", value,
        "Settings file (default: $XDG_CONFIG_HOME/skelmir/Skelmir.ini, created on first use)" + extra);
}

void addLiveTestingOptions(CLI::App& command, LiveTesting& testing, CLI::Option* needs) {
    CLI::Option* exitAfter = addNumber(command, limits::kExitAfter, testing.exitAfter, "")->group("");
    CLI::Option* screenshot = command.add_option("--screenshot", testing.screenshot)->group("");
    if (needs != nullptr) {
        exitAfter->needs(needs);
        screenshot->needs(needs);
    }
}

}  // namespace skelmir::host
