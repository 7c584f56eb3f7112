// Fault injection for the portable profile writer, so tests can show that a
// write failing at any step leaves the previous file whole and no temporary
// file behind. Not part of the plug-in's interface.
#pragma once

namespace skelmir {

enum class ProfileWriteStep {
    createTemp,  // creating the temporary file next to the target
    writeData,   // each write of file content (called once per chunk)
    syncTemp,    // flushing the temporary file to the disk
    replace,     // renaming the temporary file over the target
};

// Returns true to make that step fail as an I/O error would.
using ProfileFaultHook = bool (*)(ProfileWriteStep step);

// Installs the hook (nullptr: no faults). Not thread-safe; tests only.
void setProfileFaultHook(ProfileFaultHook hook);

}  // namespace skelmir
