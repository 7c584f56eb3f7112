// The one error type of the host: a message for the user and the exit code
// that goes with it (1 failure, 2 usage).
#pragma once

#include <stdexcept>
#include <string>

namespace skelmir::host {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message, int exitCode = kExitFailure)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// A usage error: bad option values and the like.
inline HostError usageError(const std::string& message) { return HostError(message, kExitUsage); }

}  // namespace skelmir::host
