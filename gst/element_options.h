// The element's properties as the element keeps them, and their checks: the
// same ranges and messages as the skelmir program's options where they
// mean the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/picture/frame_fade.h"
#include "host/picture/picture_size.h"

namespace skelmir::gst {

struct ElementOptions {
    std::string plugin;    // the plug-in file
    std::string settings;  // empty: the user's settings file, made on first use
    std::string design;    // a design's name (the user's, then the gallery's) or file; instead of settings
    double decay = host::kDefaultDecay;
    bool decayGiven = false;  // set: it wins over a design's own decay
    std::int64_t seed = -1;  // -1: the clock, as in a player
    std::string drawSize = "auto";
};

inline constexpr std::int64_t kClockSeed = -1;
inline constexpr std::int64_t kLargestSeed = 4294967295;

// Throws HostError naming the property, its value and what it takes.
void checkOptions(const ElementOptions& options);
void checkDecay(double decay);

// The settings file the plug-in reads: the design's file, else `settings`
// (empty: the user's settings file); throws HostError naming a design that
// is nowhere.
std::string settingsOf(const ElementOptions& options);

// The decay the element fades with: the property's, else the design's own.
double decayOf(const ElementOptions& options);

// The seed the plug-in's clock says; nullopt: the clock.
std::optional<std::uint32_t> seedOf(const ElementOptions& options);

// Where the plug-in draws an output of `output`: "auto" the host's rule
// (drawSizeFor: large outputs drawn smaller and scaled up, so that the
// flares keep their shape), "native" the output's own size, else the size
// given (WIDTHxHEIGHT or a size name), which must have the output's shape.
// Throws HostError.
host::Size drawSizeOf(const std::string& drawSize, host::Size output);

}  // namespace skelmir::gst
