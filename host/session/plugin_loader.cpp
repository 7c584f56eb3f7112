#include "host/session/plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/input_file.h"
#include "host/base/paths.h"
#include "host/session/elf_check.h"

namespace skelmir::host {

namespace {

// The one descriptor layout this host reads.
constexpr std::int32_t kDescriptorVersion = 0;
// What this host gives a plug-in: the needs of the bits of 6. A plug-in
// asking for any other bit needs something this host does not give.
constexpr std::uint32_t kRequirementsMet = 6;

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    checkInputFile(path, "plug-in ", "a plug-in file");
    checkPluginFile(path);
    // A name without a slash would make dlopen search the library path.
    std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw HostError("plug-in " + path + ": cannot be loaded: " + (why ? why : "unknown error"));
    }
    dlerror();
    void* symbol = dlsym(handle_, SKELMIR_QUERY_MODULE_NAME);
    if (symbol == nullptr) {
        dlclose(handle_);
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
        dlclose(handle_);
        handle_ = nullptr;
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
        dlclose(handle_);
        handle_ = nullptr;
        throw HostError("plug-in " + path + ": QueryModule gave no " + std::string(missing));
    }
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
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
