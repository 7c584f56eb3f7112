// A plug-in file is looked at before the dynamic loader maps it: a file cut
// short is mapped past its end, and touching that page kills the process
// (SIGBUS) before any message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skelmir::host {

// Throws HostError naming `path` and what is wrong unless the file is a
// whole ELF shared library of this build's kind (class, byte order,
// processor) whose headers, segments and sections all lie inside it.
void checkPluginFile(const std::string& path);

// Where a library that imports the function `name` keeps the address the
// dynamic loader filled in for it: its GOT entries, named by the jump-slot
// and GLOB_DAT relocations of its dynamic section. Offsets are from the
// address the library is loaded at. `relro` is the part the loader makes
// read-only once it has relocated the library (PT_GNU_RELRO; empty when
// there is none).
struct ImportSlots {
    std::vector<std::uint64_t> offsets;  // empty: `name` is not imported
    std::uint64_t relroStart = 0, relroEnd = 0;
};

// Reads them from the file, which checkPluginFile has passed. Throws
// HostError naming `path` when its dynamic section points outside it, or
// on a processor whose relocations this host does not read.
ImportSlots findImportSlots(const std::string& path, const std::string& name);

}  // namespace skelmir::host
