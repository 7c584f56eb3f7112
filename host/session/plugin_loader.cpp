/*
 * Loads one copy of the plug-in, binds its clock and checks its descriptor before a caller can use
 * it. The constructor runs open and then readDescriptor. open claims the dlopen handle in a set
 * shared by the whole process; when another library holds it, loadPrivateCopy calls open again on
 * a temporary copy of the file. A failure after the claim goes through close, which undoes the
 * steps in a fixed order.
 */
#include "host/session/plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/input_file.h"
#include "host/base/paths.h"
#include "host/base/plugin_facts.h"
#include "host/base/temp_dir.h"
#include "host/session/elf_check.h"
#include "host/session/plugin_clock.h"

namespace skelmir::host {

namespace {

// The copies that libraries of this process draw with, by dlopen handle.
std::mutex heldMutex;
std::set<void*> heldCopies;

// dlopen gives the same handle for a file that is already loaded, so a failed insert means that
// another PluginLibrary holds this copy. True makes the caller its holder until releaseCopy.
bool claimCopy(void* handle) {
    std::lock_guard<std::mutex> lock(heldMutex);
    return heldCopies.insert(handle).second;
}

void releaseCopy(void* handle) {
    std::lock_guard<std::mutex> lock(heldMutex);
    heldCopies.erase(handle);
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    checkInputFile(path, "plug-in ", "a plug-in file");
    checkPluginFile(path);
    // A name without a slash would make dlopen search the library path.
    open(path.find('/') == std::string::npos ? "./" + path : path);
    try {
        readDescriptor();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the claim and the handle are
        // given back here.
        close();
        throw;
    }
}

void PluginLibrary::open(const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw HostError("plug-in " + path_ + ": cannot be loaded: " + (why ? why : "unknown error"));
    }
    dlerror();
    // The second dlopen only raised the copy's reference count, so the dlclose below drops that
    // one reference and the holder's copy stays mapped.
    if (!claimCopy(handle)) {
        // Another library of this process draws with that copy.
        dlclose(handle);
        loadPrivateCopy();
        return;
    }
    handle_ = handle;
    try {
        clock_ = std::make_unique<PluginClock>(handle_, file, path_);
    } catch (...) {
        close();
        throw;
    }
}

void PluginLibrary::loadPrivateCopy() {
    // The dynamic loader knows a file by its name and its inode: a copy
    // elsewhere is loaded afresh, with a state of its own.
    TempDir folder;
    const std::string copy = folder.file("Skelmir.svp");
    {
        std::ifstream in(path_, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        // Closing flushes what is still buffered, so a failed last write shows in the check below.
        out.close();
        if (!in || !out) throw HostError("plug-in " + path_ + ": cannot make a private copy in " + folder.path());
    }
    open(copy);
}

void PluginLibrary::readDescriptor() {
    void* symbol = dlsym(handle_, SKELMIR_QUERY_MODULE_NAME);
    if (symbol == nullptr) {
        throw HostError("plug-in " + path_ + ": not a Skelmir plug-in (it exports no " + SKELMIR_QUERY_MODULE_NAME +
                        ")");
    }
    SkelmirQueryModuleFn query;
    static_assert(sizeof query == sizeof symbol);
    // dlsym returns an object pointer; copying its bytes gives the function pointer without a cast
    // between the two kinds, which needs both to be the same size.
    std::memcpy(&query, &symbol, sizeof query);
    descriptor_ = query();
    // Fields past the version mean what they mean only in its layout.
    if (descriptor_ != nullptr && descriptor_->version != kDescriptorVersion) {
        throw HostError("plug-in " + path_ + ": its descriptor has version " + std::to_string(descriptor_->version) +
                        ", and this host reads version " + std::to_string(kDescriptorVersion) + " only");
    }
    // Any bit outside kRequirementsMet refuses the plug-in: with 6 met, a request of 4 leaves 0
    // and passes, while 5 leaves 1 and is refused.
    if (descriptor_ != nullptr && (descriptor_->requirements & ~kRequirementsMet) != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "it asks the host for requirements 0x%X, and this host meets those of 0x%X only",
                      static_cast<unsigned>(descriptor_->requirements), static_cast<unsigned>(kRequirementsMet));
        throw HostError("plug-in " + path_ + ": " + text);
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
    if (missing != nullptr) throw HostError("plug-in " + path_ + ": QueryModule gave no " + std::string(missing));
}

void PluginLibrary::close() {
    if (handle_ == nullptr) return;
    // The entries go back while the copy is still mapped.
    clock_.reset();
    // The claim goes before dlclose: after it the loader may give the same handle value to a new
    // load, which would find it still claimed.
    releaseCopy(handle_);
    dlclose(handle_);
    handle_ = nullptr;
    descriptor_ = nullptr;
}

PluginLibrary::~PluginLibrary() { close(); }

void PluginLibrary::setSeed(std::optional<std::uint32_t> seed) {
    // Without a seed an unbound clock is accepted, so a plug-in that does not import time still
    // runs on the real clock.
    if (seed && !clock_->bound()) {
        throw HostError("plug-in " + path_ + ": it does not read the clock, so a seed cannot reach it");
    }
    clock_->setSeed(seed);
}

std::string installedPlugin() { return std::string(SKELMIR_INSTALL_PLUGIN_DIR) + "/Skelmir.svp"; }

std::string findPlugin() {
    const std::string dir = executableFolder();
    const std::string candidates[] = {
        dir + "/Skelmir.svp",
        dir + "/../lib/skelmir/Skelmir.svp",
        dir + "/../lib64/skelmir/Skelmir.svp",
        installedPlugin(),
    };
    for (const auto& candidate : candidates) {
        if (isRegularFile(candidate)) return candidate;
    }
    throw HostError("cannot find the plug-in Skelmir.svp (looked in " + dir + " and " + SKELMIR_INSTALL_PLUGIN_DIR +
                    "); name it with --plugin FILE");
}

}  // namespace skelmir::host
