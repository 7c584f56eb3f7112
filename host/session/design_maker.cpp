/*
 * Collects the test views of the designs in the gallery and hands them to the generator as the
 * ones already known; each result joins them.
 */
#include "host/session/design_maker.h"

#include "host/base/host_error.h"
#include "host/session/design_files.h"

namespace skelmir::host {

DesignMaker::DesignMaker(const std::string& plugin) : viewer_(plugin) {
    const std::string gallery = galleryFolder();
    for (const DesignFile& file : gallery.empty() ? std::vector<DesignFile>{} : designsIn(gallery, DesignPlace::Gallery)) {
        try {
            known_.push_back(viewer_.designViews(file.path));
        } catch (const HostError&) {
            // A design that cannot be read cannot be copied either.
        }
    }
}

MadeDesign DesignMaker::make(std::uint64_t seed, const std::string& name) {
    MadeDesign made =
        makeDesign(seed, name, [this](const Design& d) { return viewer_.designViews(d); }, known_);
    // Reached only when makeDesign returns: if it throws, the known views stay as they were.
    known_.push_back(made.views);
    return made;
}

}  // namespace skelmir::host
