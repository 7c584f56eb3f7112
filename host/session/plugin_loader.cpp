#include "host/session/plugin_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/paths.h"
#include "host/base/plugin_facts.h"
#include "host/session/elf_check.h"

namespace skelmir::host {

namespace {

// A copy of the plug-in file in memory, and the name that loads it. The
// dynamic loader takes a file for one it has loaded already by its name or
// by its device and inode; this one has neither in common with the file.
int privateCopyOf(const std::string& path, std::string& loadPath) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw HostError("plug-in " + path + ": " + std::strerror(errno));
    const int out = memfd_create("Skelmir.svp", MFD_CLOEXEC);
    if (out < 0) {
        const int why = errno;
        close(in);
        throw HostError("plug-in " + path + ": cannot make a private copy: " + std::strerror(why));
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        bool written = n >= 0;
        for (ssize_t done = 0; written && done < n;) {
            const ssize_t w = write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            written = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!written) {
            const int why = errno;
            close(in);
            close(out);
            throw HostError("plug-in " + path + ": cannot make a private copy: " + std::strerror(why));
        }
        if (n == 0) break;
    }
    close(in);
    loadPath = "/proc/self/fd/" + std::to_string(out);
    return out;
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path, PluginCopy copy) : path_(path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        throw HostError("plug-in " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) throw HostError("plug-in " + path + ": not a regular file");
    if (access(path.c_str(), R_OK) != 0) {
        throw HostError("plug-in " + path + ": " + std::strerror(errno));
    }
    checkPluginFile(path);
    // A name without a slash would make dlopen search the library path.
    std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    if (copy == PluginCopy::Private) privateCopy_ = privateCopyOf(path, loadPath);
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* said = dlerror();
        const std::string why = said != nullptr ? said : "unknown error";
        unload();
        throw HostError("plug-in " + path + ": cannot be loaded: " + why);
    }
    dlerror();
    void* symbol = dlsym(handle_, SKELMIR_QUERY_MODULE_NAME);
    if (symbol == nullptr) {
        unload();
        throw HostError("plug-in " + path + ": not a Skelmir plug-in (it exports no " + SKELMIR_QUERY_MODULE_NAME +
                        ")");
    }
    SkelmirQueryModuleFn query;
    static_assert(sizeof query == sizeof symbol);
    std::memcpy(&query, &symbol, sizeof query);
    descriptor_ = query();
    // Fields past the version mean what they mean only in its layout.
    std::string refusal;
    if (descriptor_ != nullptr && descriptor_->version != kDescriptorVersion) {
        refusal = "its descriptor has version " + std::to_string(descriptor_->version) +
                  ", and this host reads version " + std::to_string(kDescriptorVersion) + " only";
    } else if (descriptor_ != nullptr && (descriptor_->requirements & ~kRequirementsMet) != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "it asks the host for requirements 0x%X, and this host meets those of 0x%X only",
                      static_cast<unsigned>(descriptor_->requirements), static_cast<unsigned>(kRequirementsMet));
        refusal = text;
    }
    if (!refusal.empty()) {
        unload();
        throw HostError("plug-in " + path + ": " + refusal);
    }
    const char* missing = nullptr;
    if (descriptor_ == nullptr) {
        missing = "descriptor";
    } else if (descriptor_->initialize == nullptr) {
        missing = "initialize entry point";
    } else if (descriptor_->render == nullptr) {
        missing = "render entry point";
    } else if (descriptor_->saveSettings == nullptr) {
        missing = "saveSettings entry point";
    } else if (descriptor_->loadSettings == nullptr) {
        missing = "loadSettings entry point";
    } else if (descriptor_->name == nullptr) {
        missing = "name";
    }
    if (missing != nullptr) {
        unload();
        throw HostError("plug-in " + path + ": QueryModule gave no " + std::string(missing));
    }
}

PluginLibrary::~PluginLibrary() { unload(); }

void PluginLibrary::unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    if (privateCopy_ >= 0) close(privateCopy_);
    privateCopy_ = -1;
}

std::string findPlugin() {
    const std::string dir = executableFolder();
    const std::string candidates[] = {
        dir + "/Skelmir.svp",
        dir + "/../lib/skelmir/Skelmir.svp",
        dir + "/../lib64/skelmir/Skelmir.svp",
        std::string(SKELMIR_INSTALL_PLUGIN_DIR) + "/Skelmir.svp",
    };
    for (const auto& candidate : candidates) {
        if (isRegularFile(candidate)) return candidate;
    }
    throw HostError("cannot find the plug-in Skelmir.svp (looked in " + dir + " and " + SKELMIR_INSTALL_PLUGIN_DIR +
                    "); name it with --plugin FILE");
}

}  // namespace skelmir::host
