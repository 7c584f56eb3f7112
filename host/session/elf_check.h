// A plug-in file is looked at before the dynamic loader maps it: a file cut
// short is mapped past its end, and touching that page kills the process
// (SIGBUS) before any message.
#pragma once

#include <string>

namespace skelmir::host {

// Throws HostError naming `path` and what is wrong unless the file is a
// whole ELF shared library of this build's kind (class, byte order,
// processor) whose headers, segments and sections all lie inside it.
void checkPluginFile(const std::string& path);

}  // namespace skelmir::host
