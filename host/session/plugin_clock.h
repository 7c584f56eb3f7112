// The clock the loaded plug-in reads, so that a render can be made again
// bit for bit (--seed).
//
// The plug-in seeds its random draws from the C library's time() in its
// initialize. The skelmir program defines time() itself and exports it
// (host/CMakeLists.txt: a dynamic list of that one symbol); the dynamic
// linker binds the plug-in's undefined time to the first definition in the
// program's lookup order, and the program comes before the C library. So
// the plug-in file and its single export stay as they are. This time()
// answers the seed, when one is set, to calls from the plug-in file, and the
// real clock to everyone else and always when no seed is set.
#pragma once

#include <cstdint>
#include <optional>

namespace skelmir::host {

// The seed the plug-in reads; nullopt: the real clock.
void setPluginSeed(std::optional<std::uint32_t> seed);

// The base address of the loaded plug-in file (PluginLibrary::base()):
// calls from code mapped from it get the seed.
void setPluginBase(const void* base);

// What time() tells a caller at `address` right now.
std::int64_t pluginClockFor(const void* address);

}  // namespace skelmir::host
