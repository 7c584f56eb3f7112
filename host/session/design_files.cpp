/*
 * Finds, reads and writes designs, which are .ini files holding the plug-in's map pairs and
 * recipes plus a description and a decay. Values are read through the profile call one key at a
 * time, and a new file is read back the same way before it takes its final name. Designs come from
 * the user's folder, from a gallery folder or from a path given directly, and a user's design
 * hides a gallery design of the same name both in the list and in the search by name. Lists are
 * sorted by name, except that a comma list keeps the order given.
 */
#include "host/session/design_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/session/plugin_session.h"
#include "platform/profile.h"

namespace skelmir::host {

namespace {

// Room for any map pair the plug-in writes.
constexpr std::uint32_t kLongestValue = 1024;

// The default passed is "", so a missing key and an empty value look the same to callers.
std::string valueOf(const char* section, const char* key, const std::string& path) {
    char value[kLongestValue];
    GetPrivateProfileStringA(section, key, "", value, sizeof value, path.c_str());
    return value;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; the user database is asked next.
    if (home == nullptr || home[0] == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr) throw HostError("cannot find a home folder for the user's designs");
    return home;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

DesignFile fileAt(const std::string& path) {
    checkSettingsFile(path);
    return {stem(path), path, DesignPlace::File};
}

}  // namespace

// No decay in the file gives nullopt, which is not an error; text that is there but is no number
// from 0 to 1 throws.
std::optional<double> decayOf(const std::string& path) {
    const std::string text = valueOf(kDesignSection, kDecayKey, path);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod alone would also take "1e-1", "0x1", "nan" or leading spaces, so only digits and dots
    // are let through. "0.5.1" passes that test but stops strtod at the second dot, so `end` falls
    // short of the text's end and it is refused.
    const bool plain = text.find_first_not_of("0123456789.") == std::string::npos;
    if (!plain || end != text.c_str() + text.size() || !(value >= 0.0 && value <= 1.0)) {
        throw HostError("design " + path + ": its " + kDecayKey + " \"" + text + "\" is not a number from 0 to 1");
    }
    return value;
}

// The name comes from the file name, not from the contents, so renaming the file renames the
// design.
Design readDesign(const std::string& path) {
    checkSettingsFile(path);
    Design d;
    d.name = stem(path);
    d.description = valueOf(kDesignSection, kDescriptionKey, path);
    d.decay = decayOf(path);
    for (int k = 0; k < kPairCount; ++k) d.pairs[k] = valueOf(kPluginSection, kMapPairKeys[k], path);
    for (int k = 0; k < kRecipeCount; ++k) d.recipes[k] = valueOf(kPluginSection, kRecipeKeys[k], path);
    d.testRecipe = valueOf(kPluginSection, kTestSetKey, path);
    return d;
}

// The text goes to a temporary path, and commit is the last step. Any failure before it throws, so
// a design that cannot be written in full or read back is not committed.
void writeDesign(const std::string& path, const Design& d) {
    const std::string text = designText(d);
    TempPath temp(path, SpecialFiles::Refuse);
    {
        const int fd = open(temp.temp().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // Saved at once because close may change errno. The condition below closes an open file
        // even after a failed write, and reports the error of whichever step failed first.
        const int why = errno;
        if ((fd >= 0 && close(fd) != 0) || !ok) {
            throw HostError("cannot write design " + path + ": " + std::strerror(ok ? errno : why));
        }
    }
    // Read back as the plug-in reads it.
    const Design back = readDesign(temp.temp());
    // The name is left out because `back` takes it from the temporary file. For the decay only its
    // presence is compared, not the value, which has been through decimal text.
    if (back.pairs != d.pairs || back.recipes != d.recipes || back.testRecipe != d.testRecipe ||
        back.description != d.description || back.decay.has_value() != d.decay.has_value()) {
        throw HostError("cannot write design " + path + ": it does not read back as written");
    }
    temp.commit();
}

std::string userDesignsFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used: "/data" gives /data/skelmir/designs, while a
    // relative or empty one falls back to the home folder.
    const std::string base = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : homeFolder() + "/.local/share";
    return base + "/skelmir/designs";
}

// The first candidate that is a folder wins, so designs lying next to the program come before
// installed ones. An empty result means no gallery, and callers test for it before building paths.
std::string galleryFolder() {
    const std::string dir = executableFolder();
    const std::string candidates[] = {
        dir + "/designs",
        dir + "/../share/skelmir/designs",
        SKELMIR_INSTALL_DESIGNS_DIR,
    };
    for (const auto& candidate : candidates) {
        if (!isFolder(candidate)) continue;
        // As the user would name it: /usr/share/..., not /usr/bin/../share/...
        char resolved[PATH_MAX];
        // If the path cannot be resolved, the candidate is returned as it stands.
        return realpath(candidate.c_str(), resolved) != nullptr ? resolved : candidate;
    }
    return "";
}

// There is no default label, so a compiler that checks enum switches can point out a place added
// later.
const char* placeName(DesignPlace place) {
    switch (place) {
        case DesignPlace::Gallery:
            return "gallery";
        case DesignPlace::Yours:
            return "yours";
        case DesignPlace::File:
            break;
    }
    return "file";
}

// A folder that cannot be opened gives an empty list, not an error, as a user may have no designs
// folder yet.
std::vector<DesignFile> designsIn(const std::string& folder, DesignPlace place) {
    std::vector<DesignFile> out;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return out;
    while (const dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        // The leading dot rules out "." and ".." along with hidden files.
        if (file.empty() || file[0] == '.' || !endsWith(file, ".ini")) continue;
        const std::string path = folder + "/" + file;
        if (isRegularFile(path)) out.push_back({stem(file), path, place});
    }
    closedir(dir);
    // readdir returns entries in no set order; sorting keeps the list the same from run to run.
    std::sort(out.begin(), out.end(), [](const DesignFile& a, const DesignFile& b) { return a.name < b.name; });
    return out;
}

std::vector<DesignFile> allDesigns() {
    std::vector<DesignFile> out = designsIn(userDesignsFolder(), DesignPlace::Yours);
    const std::string gallery = galleryFolder();
    if (!gallery.empty()) {
        for (DesignFile& d : designsIn(gallery, DesignPlace::Gallery)) {
            const bool hidden = std::any_of(out.begin(), out.end(), [&](const DesignFile& u) { return u.name == d.name; });
            if (!hidden) out.push_back(std::move(d));
        }
    }
    // Gallery designs were added after the user's, so the joined list has to be sorted again.
    std::stable_sort(out.begin(), out.end(), [](const DesignFile& a, const DesignFile& b) { return a.name < b.name; });
    return out;
}

// A plain name is looked up in the user's folder, then in the gallery, and only then as a file in
// the current folder. Anything that is not a valid name is taken as a path straight away.
DesignFile findDesign(const std::string& nameOrFile) {
    if (nameOrFile.empty()) throw usageError("--design needs a NAME or a FILE");
    if (isDesignName(nameOrFile)) {
        const std::string user = userDesignsFolder() + "/" + nameOrFile + ".ini";
        if (isRegularFile(user)) return {nameOrFile, user, DesignPlace::Yours};
        const std::string gallery = galleryFolder();
        if (!gallery.empty() && isRegularFile(gallery + "/" + nameOrFile + ".ini")) {
            return {nameOrFile, gallery + "/" + nameOrFile + ".ini", DesignPlace::Gallery};
        }
        if (!fileExists(nameOrFile)) {
            throw usageError("no design is named " + nameOrFile + " (looked in " + userDesignsFolder() +
                             (gallery.empty() ? "; no gallery was found" : " and " + gallery) +
                             "); skelmir designs lists them");
        }
    }
    if (!fileExists(nameOrFile)) throw usageError("design " + nameOrFile + ": not found (no such file)");
    return fileAt(nameOrFile);
}

std::vector<DesignFile> designsOf(const std::string& which) {
    std::vector<DesignFile> out;
    if (which == "all") {
        out = allDesigns();
        if (out.empty()) throw usageError("--designs all: there are no designs (no gallery was found)");
        return out;
    }
    // Tested before the text is split, so a folder with a comma in its name works, and a folder in
    // the current directory is preferred to a design of the same name.
    if (isFolder(which)) {
        out = designsIn(withoutTrailingSlashes(which), DesignPlace::File);
        if (out.empty()) throw usageError("--designs " + which + ": the folder holds no design (*.ini)");
        return out;
    }
    // For "a,b" the first round takes "a" and moves `from` to 2; the second finds no comma, takes
    // "b" and stops. "a," leaves an empty last item and is refused.
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = which.find(',', from);
        const std::string item = which.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (item.empty()) throw usageError("--designs " + which + ": an empty name between commas");
        out.push_back(findDesign(item));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

// If glow.ini and glow-2.ini exist, the result is glow-3.ini. The path is only chosen here; no
// file is created.
std::string freeDesignPath(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name + ".ini";
    for (int n = 2; fileExists(path); ++n) path = folder + "/" + name + "-" + std::to_string(n) + ".ini";
    return path;
}

}  // namespace skelmir::host
