#include "host/session/plugin_clock.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "host/base/host_error.h"
#include "host/session/elf_check.h"

namespace skelmir::host {

namespace {

// The clocks, one for each copy bound at once: a seed, or -1 for the real
// clock. Each is a function of its own, since the plug-in calls time() with
// nothing that tells one copy from another.
constexpr int kClocks = 64;
std::atomic<std::int64_t> clockSeeds[kClocks];
std::atomic<bool> clockTaken[kClocks];

time_t realClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

template <std::size_t Clock>
time_t clockOf(time_t* out) {
    const std::int64_t seed = clockSeeds[Clock].load(std::memory_order_acquire);
    const time_t now = seed >= 0 ? static_cast<time_t>(seed) : realClock();
    if (out != nullptr) *out = now;
    return now;
}

using TimeFunction = time_t (*)(time_t*);
template <std::size_t... Clock>
constexpr std::array<TimeFunction, sizeof...(Clock)> clocks(std::index_sequence<Clock...>) {
    return {&clockOf<Clock>...};
}
constexpr std::array<TimeFunction, kClocks> kClockFunctions = clocks(std::make_index_sequence<kClocks>{});

void* asPointer(TimeFunction function) {
    void* pointer;
    static_assert(sizeof pointer == sizeof function);
    std::memcpy(&pointer, &function, sizeof pointer);
    return pointer;
}

// What the loader may have put in an entry for time: the C library's time
// as this process resolves it (or whatever comes first in its lookup
// order), or, bound lazily by someone else's dlopen, the copy's own stub.
bool holdsTime(void* value, const link_map* map) {
    if (value == dlsym(RTLD_DEFAULT, "time")) return true;
    Dl_info info{};
    return dladdr(value, &info) != 0 && reinterpret_cast<std::uintptr_t>(info.dli_fbase) == map->l_addr;
}

std::uintptr_t pageOf(std::uintptr_t address) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return address & ~(page - 1);
}

}  // namespace

PluginClock::PluginClock(void* handle, const std::string& file, const std::string& path) : path_(path) {
    const ImportSlots slots = findImportSlots(file, "time");
    if (slots.offsets.empty()) return;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        const char* why = dlerror();
        throw HostError("plug-in " + path + ": cannot find where it was loaded: " + (why ? why : "unknown error"));
    }
    const std::uintptr_t base = map->l_addr;
    // The loader protects the whole pages of the RELRO part only.
    if (slots.relroEnd > slots.relroStart) {
        relroStart_ = pageOf(base + slots.relroStart);
        relroEnd_ = pageOf(base + slots.relroEnd);
    }
    for (const std::uint64_t offset : slots.offsets) {
        auto** slot = reinterpret_cast<void**>(base + offset);
        if (!holdsTime(*slot, map)) {
            // Read from another file than the one loaded (it changed on
            // disk in between): nothing is written.
            throw HostError("plug-in " + path + ": changed while it was being loaded; try again");
        }
        entries_.push_back({slot, *slot});
    }
    for (int i = 0; i < kClocks && clock_ < 0; ++i) {
        bool taken = false;
        if (clockTaken[i].compare_exchange_strong(taken, true)) clock_ = i;
    }
    if (clock_ < 0) {
        throw HostError("plug-in " + path + ": " + std::to_string(kClocks) +
                        " copies of the plug-in are loaded already, the most this program keeps at once");
    }
    clockSeeds[clock_].store(-1);
    try {
        for (const Entry& entry : entries_) write(entry, asPointer(kClockFunctions[static_cast<std::size_t>(clock_)]));
    } catch (...) {
        for (const Entry& entry : entries_) {
            if (*entry.slot != entry.original) write(entry, entry.original);
        }
        clockTaken[clock_].store(false);
        throw;
    }
}

PluginClock::~PluginClock() {
    if (clock_ < 0) return;
    for (const Entry& entry : entries_) {
        try {
            write(entry, entry.original);
        } catch (const HostError&) {
            // mprotect refused: the copy keeps a clock that will not be
            // handed to another copy.
            return;
        }
    }
    clockSeeds[clock_].store(-1);
    clockTaken[clock_].store(false);
}

void PluginClock::setSeed(std::optional<std::uint32_t> seed) {
    if (clock_ >= 0) clockSeeds[clock_].store(seed ? std::int64_t{*seed} : -1, std::memory_order_release);
}

void PluginClock::write(const Entry& entry, void* value) const {
    const auto at = reinterpret_cast<std::uintptr_t>(entry.slot);
    const std::uintptr_t page = pageOf(at);
    const bool readOnly = page >= relroStart_ && page < relroEnd_;
    auto protect = [&](int how) {
        if (mprotect(reinterpret_cast<void*>(page), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), how) != 0) {
            throw HostError("plug-in " + path_ + ": cannot bind its clock: " + std::strerror(errno));
        }
    };
    if (readOnly) protect(PROT_READ | PROT_WRITE);
    __atomic_store_n(entry.slot, value, __ATOMIC_RELEASE);
    if (readOnly) protect(PROT_READ);
}

}  // namespace skelmir::host
