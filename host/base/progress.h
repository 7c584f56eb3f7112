// A progress line on stderr when it is a terminal: frames done, percent,
// frames a second, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace skelmir::host {

class Progress {
public:
    Progress(std::int64_t total, bool enabled, std::string label);
    void update(std::int64_t done);
    void finish();

private:
    std::int64_t total_;
    bool enabled_;
    std::string label_;
    std::chrono::steady_clock::time_point start_, last_;
    bool shown_ = false;
};

// Whether progress goes to stderr at all.
bool stderrIsTerminal();

}  // namespace skelmir::host
