// The random numbers of the designs the program makes and of the order of
// a show: SplitMix64 and plain arithmetic on its output, so that a seed
// gives the same numbers on every build (Linux, the page's WebAssembly).
#pragma once

#include <cstdint>

namespace skelmir::host {

class DesignRandom {
public:
    explicit DesignRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high).
    double uniform(double low, double high) {
        return low + (high - low) * (static_cast<double>(next() >> 11) * 0x1.0p-53);
    }
    // Uniform in 0 .. count - 1; count > 0.
    int below(int count) { return static_cast<int>(next() % static_cast<std::uint64_t>(count)); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

private:
    std::uint64_t state_;
};

}  // namespace skelmir::host
