/*
 * Checks the element's options and turns them into the values it runs with: a settings path, a
 * decay, a seed and a draw size. checkOptions throws a usage error at the first bad value it
 * meets. seedOf relies on the range enforced there, while drawSizeOf has to wait until the
 * output's size is known.
 */
#include "gst/element_options.h"

#include <cmath>
#include <cstdio>

#include "host/base/host_error.h"
#include "host/session/design_files.h"

namespace skelmir::gst {

namespace {

// Six significant digits without trailing zeros, so 1.5 reads 1.5 in a message, not 1.500000.
std::string numberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

void checkDecay(double decay) {
    // Written so that NaN fails too.
    if (!(decay >= 0.0 && decay <= 1.0)) {
        throw host::usageError("bad decay " + numberText(decay) +
                               ": must be 0 to 1 (the brightness a pixel keeps "
                               "from one frame to the next)");
    }
}

void checkOptions(const ElementOptions& options) {
    if (options.plugin.empty()) throw host::usageError("no plug-in file: set the plugin property");
    if (!options.design.empty() && !options.settings.empty()) {
        throw host::usageError("design " + options.design + " and settings " + options.settings +
                               " both say what to draw: set one of them");
    }
    checkDecay(options.decay);
    // The clock's -1 is let through first, since the range test would reject it as negative.
    if (options.seed != kClockSeed && (options.seed < 0 || options.seed > kLargestSeed)) {
        throw host::usageError("bad seed " + std::to_string(options.seed) + ": must be 0 to " +
                               std::to_string(kLargestSeed) + ", or -1 for the clock");
    }
    // Its shape is checked against the output's once the size is known.
    if (options.drawSize != "auto" && options.drawSize != "native") host::parseSize(options.drawSize, "draw-size");
}

std::string settingsOf(const ElementOptions& options) {
    if (options.design.empty()) return options.settings;
    return host::findDesign(options.design).path;
}

double decayOf(const ElementOptions& options) {
    // A decay that was set wins even when it equals the default; a design that names none falls
    // back to options.decay.
    if (options.decayGiven || options.design.empty()) return options.decay;
    return host::decayOf(settingsOf(options)).value_or(options.decay);
}

std::optional<std::uint32_t> seedOf(const ElementOptions& options) {
    if (options.seed == kClockSeed) return std::nullopt;
    // The cast keeps only the low 32 bits: 4294967295 fits, while an unchecked 4294967296 would
    // become 0.
    return static_cast<std::uint32_t>(options.seed);
}

host::Size drawSizeOf(const std::string& drawSize, host::Size output) {
    if (drawSize == "auto") return host::drawSizeFor(output);
    if (drawSize == "native") return output;
    const host::Size draw = host::parseSize(drawSize, "draw-size");
    if (!host::sameShape(draw, output)) {
        throw host::usageError("draw-size " + drawSize + " and the output's " + host::sizeText(output) +
                               " have different shapes");
    }
    return draw;
}

}  // namespace skelmir::gst
