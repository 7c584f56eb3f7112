// Capture from the sound server (PulseAudio, or PipeWire's PulseAudio
// server) through libpulse. By default it follows the monitor of the default
// output, which carries whatever the computer is playing; any other capture
// device (a microphone, line-in, another output's monitor) can be named.
//
// libpulse rather than SDL's capture: it tells which output is the default
// and names that output's monitor, marks monitors in its device list, lets a
// stream ask for small fragments (a few milliseconds of latency) and reports
// a device or the server going away, so capture can pick it up again.
//
// Samples arrive as stereo floats at the device's own rate, in a thread of
// libpulse's, straight into the CaptureRing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sources/capture_ring.h"

namespace skelmir::host {

struct CaptureDevice {
    std::uint32_t index = 0;  // the server's number for it, as --device takes it
    std::string name;         // the server's name for it, as --device takes it
    std::string description;
    bool monitor = false;    // the monitor of an output: what that output plays
    bool byDefault = false;  // what `skelmir live` captures without --device
    int rate = 0;
    int channels = 0;
};

// The largest number a device may have: the server keeps the largest
// 32-bit number for "no device".
inline constexpr std::uint32_t kLargestDeviceNumber = 4294967294u;

// The number `device` names when it is written as one (digits only, read
// as decimal); empty for a name. Throws a usage error for a number past
// kLargestDeviceNumber.
std::optional<std::uint32_t> deviceNumber(const std::string& device);

// Every capture device of the sound server, in the server's order. Throws
// HostError (within about two seconds) when there is no server to ask.
std::vector<CaptureDevice> listCaptureDevices();

// The shortest fragment the server is asked to send, in milliseconds:
// latency against wake-ups.
inline constexpr int kCaptureFragmentMs = 5;

class PulseCapture {
public:
    // Starts capturing `device` (a name or number from listCaptureDevices,
    // an output's name for its monitor; empty: the default output's
    // monitor) into `ring`.
    // Throws HostError within about two seconds when there is no server or
    // no such device, naming what was tried and what to do instead. Once
    // running, a device or server that goes away is reported through the
    // ring's state and taken up again when it returns.
    PulseCapture(const std::string& device, CaptureRing& ring);
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Frames a second of what arrives in the ring; fixed for the whole run
    // (a device that comes back at another rate is converted by the server).
    int sampleRate() const;

    struct Link;

private:
    std::unique_ptr<Link> link_;
};

// What every sound-server error message ends with: the ways out.
std::string captureAdvice();

}  // namespace skelmir::host
