/*
 * Overwrites NaN and infinite samples with 0.0 in place, so the buffer keeps its length and the
 * sound after them its timing, and words the count for a warning.
 */
#include "host/analysis/finite_samples.h"

namespace skelmir::host {

std::int64_t silenceNonFinite(float* samples, std::int64_t count) {
    std::int64_t found = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            samples[i] = 0.0f;
            ++found;
        }
    }
    return found;
}

std::string nonFiniteText(std::int64_t count) {
    if (count == 1) return "1 sample was not a number (NaN or infinite) and was taken as silence";
    return std::to_string(count) + " samples were not numbers (NaN or infinite) and were taken as silence";
}

}  // namespace skelmir::host
