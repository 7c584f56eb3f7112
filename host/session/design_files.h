// Design files: settings files that also hold the host's section, its
// description and decay (host/designs/design.h), read and written with the
// plug-in's own profile functions, so that the plug-in reads them as any
// settings file; and where designs are kept and how a name finds one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/designs/design.h"

namespace skelmir::host {

// The design in the file at `path`, named after the file. Keys it lacks
// read as empty texts (which the measures refuse). Throws HostError naming
// the file when it cannot be read, or when its Decay is not a number from
// 0 to 1.
Design readDesign(const std::string& path);

// The Decay of the settings file at `path`, if it holds one; throws as
// readDesign does.
std::optional<double> decayOf(const std::string& path);

// Writes `design` (designText) to `path` through a temporary name, read
// back before it takes the final one; throws HostError.
void writeDesign(const std::string& path, const Design& design);

// The user's own designs: $XDG_DATA_HOME/skelmir/designs, or
// ~/.local/share/skelmir/designs when XDG_DATA_HOME is unset, empty or not
// an absolute path.
std::string userDesignsFolder();

// The gallery: the folder `designs` next to the program (a build folder's
// link to the repository's), else ../share/skelmir/designs beside its
// folder, else the installed one; empty when there is none.
std::string galleryFolder();

// Where a design was found.
enum class DesignPlace { Gallery, Yours, File };

struct DesignFile {
    std::string name;
    std::string path;
    DesignPlace place = DesignPlace::File;
};

// "gallery", "yours", "file".
const char* placeName(DesignPlace place);

// The designs in `folder` (*.ini), by name.
std::vector<DesignFile> designsIn(const std::string& folder, DesignPlace place);

// Every design: the user's and the gallery's, by name; a user's design
// hides the gallery's of the same name.
std::vector<DesignFile> allDesigns();

// The file of `nameOrFile`: a design name, looked up in the user's folder
// and then the gallery, or a settings file's path. Throws a usage error
// naming what it looked for.
DesignFile findDesign(const std::string& nameOrFile);

// The designs of --designs: "all", a folder's, or names and files between
// commas. Throws a usage error.
std::vector<DesignFile> designsOf(const std::string& which);

// `folder`/`name`.ini, or with -2, -3 ... added to the name where that is
// taken.
std::string freeDesignPath(const std::string& folder, const std::string& name);

}  // namespace skelmir::host
