// Files a run reads that the command line names: a track, a settings file,
// the plug-in, a background image. Each must be a file that can be read: a
// folder, a named pipe (its open waits for a writer, and inputs are read
// more than once), a device or a socket is refused by name before anything
// is read. Outputs are the other kind (output_file.h); noteInput keeps
// them from replacing an input.
#pragma once

#include <string>

namespace skelmir::host {

// Throws HostError "<what>PATH: it is a named pipe (FIFO), not <wanted>"
// (or missing, or unreadable, with the system's reason). `what` is the
// message's lead ("background "), `wanted` what the file should have been
// ("a PNG or JPEG image").
void checkInputFile(const std::string& path, const std::string& what, const std::string& wanted);

}  // namespace skelmir::host
