#include "host/session/plugin_clock.h"

#include <dlfcn.h>

#include <atomic>
#include <ctime>

namespace skelmir::host {

namespace {

std::atomic<bool> seeded{false};
std::atomic<std::uint32_t> seedValue{0};
std::atomic<const void*> pluginBase{nullptr};

std::int64_t realClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

}  // namespace

void setPluginSeed(std::optional<std::uint32_t> seed) {
    seedValue = seed.value_or(0);
    seeded = seed.has_value();
}

void setPluginBase(const void* base) { pluginBase = base; }

std::int64_t pluginClockFor(const void* address) {
    if (seeded) {
        Dl_info info{};
        const void* base = pluginBase;
        if (base != nullptr && dladdr(address, &info) != 0 && info.dli_fbase == base) return seedValue;
    }
    return realClock();
}

}  // namespace skelmir::host

// The C library's time(), for this whole program; see plugin_clock.h.
extern "C" __attribute__((visibility("default"))) time_t time(time_t* out) {
    const auto now = static_cast<time_t>(skelmir::host::pluginClockFor(__builtin_return_address(0)));
    if (out != nullptr) *out = now;
    return now;
}
