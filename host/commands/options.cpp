/*
 * Reads number options as text and parses them by its own rules instead of CLI11's. isDecimal
 * settles the syntax, strtod the value and inRange the limits, all inside read, which both the
 * validator and the storing callback call, so the two cannot disagree. bounds supplies the same
 * wording to the help and to the refusals. The templates are defined here and instantiated by hand
 * for the types in use.
 */
#include "host/commands/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

// Ten significant digits without trailing zeros: 360000.0 prints as 360000 and 0.5 as 0.5.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

template <class T>
bool inRange(const Range<T>& range, double value) {
    if (!(value >= range.min && value <= range.max)) return false;  // NaN fails here too
    // With `aboveMin` the lower end itself is refused: for --duration 0 fails and 0.001 passes.
    return !(range.aboveMin && value == range.min);
}

template <class T>
std::string rangeText(const Range<T>& range) {
    return std::string(range.name) + " must be " + bounds(range);
}

// Plain decimal text: a sign, digits with at most one point, an exponent.
// No hexadecimal, no "inf" or "nan", no spaces.
bool isDecimal(const std::string& text) {
    // For "-1.5e3" the sign is skipped, two digits and a point are counted, then the exponent is
    // read. ".5" and "5." pass; "." has no digit and "1e" no exponent digits, so both fail.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == exponentStart) return false;
    }
    // Anything left over refuses the text: "0x10" stops at the x, "12M" at the M.
    return i == text.size();
}

// `text` as a number of the range, or why it is not one.
template <class T>
std::optional<T> read(const Range<T>& range, const std::string& text, std::string& why) {
    // Text of the wrong form becomes NaN, so that it is refused by the same test as a number out
    // of range. strtod takes leading zeros as decimal: "010" is 10.
    const double value = isDecimal(text) ? std::strtod(text.c_str(), nullptr) : std::nan("");
    // "1e999" has the right form but overflows to infinity, which isfinite catches. A whole-number
    // option takes "1e2" as 100 and refuses "2.5". The range is tested before the cast below,
    // which would be undefined for a value that T cannot hold.
    if (!std::isfinite(value) || !inRange(range, value) || (std::is_integral_v<T> && value != std::floor(value))) {
        // CLI11 puts the option's name in front.
        why = "must be " + bounds(range) + (std::is_integral_v<T> ? " (a whole number)" : "") + ", not " + text;
        return std::nullopt;
    }
    return static_cast<T>(value);
}

template <class T>
const char* typeName() {
    return std::is_integral_v<T> ? "INT" : "FLOAT";
}

template <class T>
CLI::Option* addChecked(CLI::App& command, const Range<T>& range, const std::string& help,
                        const std::string& shortName, std::function<void(T)> store) {
    const std::string names = shortName.empty() ? range.name : shortName + "," + range.name;
    return command
        .add_option_function<std::string>(
            names, [range, store](const std::string& text) {
                std::string why;
                store(*read(range, text, why));  // checked below, before this runs
            },
            help + "; " + bounds(range))
        ->check(CLI::Validator(
            [range](std::string& text) {
                // CLI11 takes an empty string from a validator as accepted. So read must fill
                // `why` whenever it returns nothing; otherwise the storing callback would
                // dereference an empty optional.
                std::string why;
                read(range, text, why);
                return why;
            },
            "", ""))
        ->type_name(typeName<T>());
}

}  // namespace

std::string longName(const std::string& names) {
    const std::size_t comma = names.rfind(',');
    return comma == std::string::npos ? names : names.substr(comma + 1);
}

template <class T>
std::string bounds(const Range<T>& range) {
    if (range.aboveMin) return "greater than " + number(range.min) + " and at most " + number(range.max);
    return number(range.min) + " to " + number(range.max);
}

template <class T>
CLI::Option* addNumber(CLI::App& command, const Range<T>& range, T& value, const std::string& help,
                       const std::string& shortName) {
    // The callback keeps a reference to `value`, so the object it belongs to must outlive the
    // parsing.
    CLI::Option* option = addChecked<T>(command, range, help, shortName, [&value](T given) { value = given; });
    // This text is for --help; `value` itself already holds the default.
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.10g", static_cast<double>(value));
    return option->default_str(shown);
}

template <class T>
CLI::Option* addNumber(CLI::App& command, const Range<T>& range, std::optional<T>& value, const std::string& help,
                       const std::string& shortName) {
    return addChecked<T>(command, range, help, shortName, [&value](T given) { value = given; });
}

// The definitions are visible only in this source file, so using addNumber or bounds with another
// type from elsewhere needs a line here, or linking fails.
template std::string bounds(const Range<int>&);
template std::string bounds(const Range<double>&);
template std::string bounds(const Range<std::int64_t>&);
template CLI::Option* addNumber(CLI::App&, const Range<int>&, int&, const std::string&, const std::string&);
template CLI::Option* addNumber(CLI::App&, const Range<double>&, double&, const std::string&, const std::string&);
template CLI::Option* addNumber(CLI::App&, const Range<int>&, std::optional<int>&, const std::string&,
                                const std::string&);
template CLI::Option* addNumber(CLI::App&, const Range<double>&, std::optional<double>&, const std::string&,
                                const std::string&);
template CLI::Option* addNumber(CLI::App&, const Range<std::int64_t>&, std::optional<std::int64_t>&,
                                const std::string&, const std::string&);

void checkRange(const Range<int>& range, int value) {
    if (!inRange(range, value)) throw usageError(rangeText(range));
}

void checkRange(const Range<double>& range, double value) {
    if (!inRange(range, value)) throw usageError(rangeText(range));
}

std::string sizeWords(const std::string& what, const std::string& also) {
    return what + ": WIDTHxHEIGHT, each side " + std::to_string(kSmallestSide) + " to " + std::to_string(kLargestSide) +
           ", or a name: " + sizeNames() + also;
}

std::string sizeHelp(const std::string& what, const std::string& byDefault) {
    return sizeWords(what) + " (default " + byDefault + ")";
}

}  // namespace skelmir::host
