// The sound of `live`: whatever arrives from the sound server (by default
// the monitor of the default output) or from standard input, newest first.
// Each frame is the window ending at the newest sample; when nothing has
// come for a while the window is silence, so the picture goes dark rather
// than repeating the last sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/analysis/auto_gain.h"
#include "host/analysis/sample_history.h"
#include "host/engine/sound_source.h"
#include "host/sources/capture_ring.h"
#include "host/analysis/raw_pcm.h"

namespace skelmir::host {

class PulseCapture;
class StdinCapture;

struct CaptureSetup {
    bool fromStdin = false;  // raw sound on standard input, as `raw` says
    RawFormat raw;
    std::string device;  // the sound server's device; empty: the default output's monitor
    bool autoGain = false;
};

class CaptureSource : public SoundSource {
public:
    // Starts capturing; throws HostError (within about two seconds) when
    // there is nothing to capture from.
    explicit CaptureSource(const CaptureSetup& setup);
    ~CaptureSource() override;

    int sampleRate() const override { return rate_; }
    // False once standard input has ended; throws HostError with the
    // reason when reading it failed.
    bool next(SoundWindow& window) override;

    // What is being captured, as the window's title shows it.
    CaptureState state() const { return ring_.state(); }
    // Called from next() whenever the state changes (a device gone or back).
    void onChange(std::function<void(const CaptureState&)> handler) { onChange_ = std::move(handler); }
    void setAutoGain(bool on);
    bool autoGain() const { return gain_.has_value(); }

private:
    CaptureRing ring_;
    std::unique_ptr<PulseCapture> pulse_;
    std::unique_ptr<StdinCapture> pipe_;
    int rate_ = 0;
    std::int64_t reach_ = 0;
    std::optional<AutoGain> gain_;
    SampleHistory history_;
    std::vector<float> fresh_;
    std::int64_t cursor_ = 0;
    CaptureState seen_;
    bool warnedNonFinite_ = false;
    std::function<void(const CaptureState&)> onChange_;
};

}  // namespace skelmir::host
