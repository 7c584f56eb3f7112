// The generator at work: candidates judged as the plug-in draws them, and
// kept distinct from every design there is (the user's and the gallery's)
// and from those made before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/designs/design_generator.h"
#include "host/session/test_view.h"

namespace skelmir::host {

class DesignMaker {
public:
    // Draws the test views of every design there is, once. `copy`: a
    // private copy of the plug-in lets it work beside another session.
    explicit DesignMaker(const std::string& plugin, PluginCopy copy = PluginCopy::Shared);

    // A new design from `seed`; throws HostError when none passes.
    MadeDesign make(std::uint64_t seed, const std::string& name);

private:
    TestViewer viewer_;
    std::vector<DesignViews> known_;
};

}  // namespace skelmir::host
