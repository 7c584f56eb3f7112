// The generator at work: candidates judged as the plug-in draws them, and
// kept distinct from the gallery's designs and from those made before. Not
// from the user's own: the same seed makes the same design whatever they
// hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/designs/design_generator.h"
#include "host/session/test_view.h"

namespace skelmir::host {

class DesignMaker {
public:
    // Draws the test views of the gallery's designs, once, with a copy of
    // the plug-in of its own.
    explicit DesignMaker(const std::string& plugin);

    // A new design from `seed`; throws HostError when none passes.
    MadeDesign make(std::uint64_t seed, const std::string& name);

private:
    TestViewer viewer_;
    std::vector<DesignViews> known_;
};

}  // namespace skelmir::host
