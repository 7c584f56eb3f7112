// A private X server for the tests of windows.
#pragma once

#include <sys/types.h>

#include <string>

namespace hosttest {

// An Xvfb of our own; -displayfd lets it pick a free display number, so
// tests running side by side never collide.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace hosttest
