// Child processes: the per-track renders of `render --jobs`.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace skelmir::host {

// Starts `argv` with inherited stdio; returns its pid, -1 on failure. The
// child gets SIGTERM when this process dies, however it dies (SIGKILL too),
// so that no render goes on for a parent that is gone.
pid_t spawnInherited(const std::vector<std::string>& argv);

}  // namespace skelmir::host
