#include "host/sources/capture_source.h"

#include <chrono>

#include "host/analysis/finite_samples.h"
#include "host/analysis/frame_analysis.h"
#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/sources/pulse_capture.h"
#include "host/sources/stdin_capture.h"

namespace skelmir::host {

namespace {

// Newer samples than this are kept for the window; it only needs the last
// analysis window, so this rides out a frame that comes very late.
constexpr double kRingSeconds = 0.5;
// The most a sound server's device sends, frames a second: the ring holds
// kRingSeconds of it.
constexpr int kHighestServerRate = 192000;
// No samples for this long: the device has stopped sending (an idle output
// under PipeWire, a paused pipe, a lost device) and the picture goes dark
// rather than showing the last sound again and again.
constexpr auto kQuietAfter = std::chrono::milliseconds(250);

}  // namespace

CaptureSource::CaptureSource(const CaptureSetup& setup)
    : ring_(static_cast<std::int64_t>(kRingSeconds * (setup.fromStdin ? setup.raw.rate : kHighestServerRate))) {
    if (setup.fromStdin) {
        pipe_ = std::make_unique<StdinCapture>(setup.raw, ring_);
        rate_ = setup.raw.rate;
    } else {
        pulse_ = std::make_unique<PulseCapture>(setup.device, ring_);
        rate_ = pulse_->sampleRate();
    }
    reach_ = FrameAnalysis::reachAt(rate_);
    seen_ = ring_.state();
    if (setup.autoGain) gain_.emplace(rate_);
}

CaptureSource::~CaptureSource() = default;

void CaptureSource::setAutoGain(bool on) {
    if (on && !gain_) gain_.emplace(rate_);
    if (!on) gain_.reset();
}

bool CaptureSource::next(SoundWindow& window) {
    const CaptureState now = ring_.state();
    if (now.version != seen_.version) {
        const bool ended = now.ended && !seen_.ended;
        seen_ = now;
        if (ended && !now.problem.empty()) throw HostError(now.problem);
        if (ended) {
            note("standard input ended");
            return false;
        }
        if (onChange_) onChange_(now);
    }
    if (!warnedNonFinite_ && ring_.nonFinite() > 0) {
        warn(now.device + ": " + nonFiniteText(ring_.nonFinite()) + "; later ones will be too");
        warnedNonFinite_ = true;
    }
    fresh_.clear();
    const std::int64_t got = ring_.takeSince(cursor_, fresh_);
    if (gain_) gain_->apply(fresh_.data(), got);
    history_.append(fresh_.data(), got);
    history_.dropBefore(history_.end() - 2 * reach_);
    // The newest samples fill the window; with none coming, a silent one.
    const bool flowing = ring_.written() > 0 && CaptureRing::Clock::now() - ring_.lastWrite() < kQuietAfter;
    window = windowAround(history_, history_.end() + (flowing ? -reach_ : reach_), rate_);
    return true;
}

}  // namespace skelmir::host
