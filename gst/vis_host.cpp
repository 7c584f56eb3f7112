/*
 * Ties one plug-in session to the sound, engine and picture of the current stream. Construction
 * loads the plug-in; configure() must succeed before a frame is drawn, as it makes the sound, the
 * engine and the picture buffer. The engine holds on to the session's plug-in, so whenever the
 * session is replaced the engine is rebuilt too.
 */
#include "gst/vis_host.h"

namespace skelmir::gst {

VisHost::VisHost(const ElementOptions& options) : options_(options) {
    checkOptions(options_);
    load();
}

void VisHost::load() {
    // The engine draws through the session's plug-in: both go.
    engine_.reset();
    session_.reset();
    // Built in a local first: if loading throws, session_ stays null, and the next configure() or
    // restart() tries the load again.
    auto session = std::make_unique<host::PluginSession>(options_.plugin, seedOf(options_));
    session->loadSettings(settingsOf(options_));
    decay_ = decayOf(options_);
    session_ = std::move(session);
    drawnSinceLoad_ = false;
    if (sound_) {
        engine_ = std::make_unique<host::FrameEngine>(session_->plugin(), sound_->format().rate, draw_, decay_);
    }
}

bool VisHost::configure(const host::RawFormat& sound, host::Size output, int fpsNumerator, int fpsDenominator) {
    draw_ = drawSizeOf(options_.drawSize, output);
    output_ = output;
    // A new output size alone keeps the sound and its frame count; only the engine and picture are
    // made anew.
    const bool same = sound_ && sound_->format().rate == sound.rate && sound_->format().channels == sound.channels &&
                      sound_->format().encoding == sound.encoding && fpsNumerator == fpsNumerator_ &&
                      fpsDenominator == fpsDenominator_;
    fpsNumerator_ = fpsNumerator;
    fpsDenominator_ = fpsDenominator;
    if (!same) sound_ = std::make_unique<StreamSound>(sound, fpsNumerator, fpsDenominator);
    if (!session_) load();
    engine_ = std::make_unique<host::FrameEngine>(session_->plugin(), sound.rate, draw_, decay_);
    picture_.assign(engine_->framePixels(), 0);
    black_ = true;
    return !same;
}

void VisHost::restart() {
    if (drawnSinceLoad_ || !session_) {
        load();
    } else {
        session_->restart();
    }
    black_ = true;
}

void VisHost::resync() {
    if (sound_) sound_ = std::make_unique<StreamSound>(sound_->format(), fpsNumerator_, fpsDenominator_);
}

void VisHost::drawNext(std::uint32_t positionMs, double decay) {
    host::SoundWindow window = sound_->window();
    // The window's own time counts from the stream's first sample, which after a seek is not the
    // track's time.
    window.positionMs = positionMs;
    engine_->setDecay(decay);
    engine_->drawFrame(window, black_ ? nullptr : picture_.data(), picture_.data());
    black_ = false;
    drawnSinceLoad_ = true;
    sound_->advance();
}

}  // namespace skelmir::gst
