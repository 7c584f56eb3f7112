// The plug-in's test view of a settings file, the shape designer's picture:
// the plug-in loaded afresh, given a private copy of the file with TESTMODE=1
// (and TESTSET from the recipe), and drawn once on black. The user's file is
// never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/picture/picture_size.h"

namespace skelmir::host {

struct TestViewRequest {
    std::string plugin;    // empty: found next to the program
    std::string settings;  // empty: the default settings file
    std::string recipe;    // empty: the file's TESTSET; else up to nine digits 1 to 9
    Size size;
};

// width x height pixels; throws HostError (a usage error for a bad recipe),
// also when the plug-in did not show its test view.
std::vector<std::uint32_t> drawTestView(const TestViewRequest& request);

}  // namespace skelmir::host
