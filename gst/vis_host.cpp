#include "gst/vis_host.h"

namespace skelmir::gst {

namespace {

const ElementOptions& checked(const ElementOptions& options) {
    checkOptions(options);
    return options;
}

}  // namespace

VisHost::VisHost(const ElementOptions& options)
    : options_(checked(options)), session_(options.plugin, seedOf(options)) {
    session_.loadSettings(options_.settings);
}

bool VisHost::configure(const host::RawFormat& sound, host::Size output, int fpsNumerator, int fpsDenominator) {
    const host::Size draw = drawSizeOf(options_.drawSize, output);
    output_ = output;
    const bool same = sound_ && sound_->format().rate == sound.rate && sound_->format().channels == sound.channels &&
                      sound_->format().encoding == sound.encoding && fpsNumerator == fpsNumerator_ &&
                      fpsDenominator == fpsDenominator_;
    fpsNumerator_ = fpsNumerator;
    fpsDenominator_ = fpsDenominator;
    if (!same) sound_ = std::make_unique<StreamSound>(sound, fpsNumerator, fpsDenominator);
    engine_ = std::make_unique<host::FrameEngine>(session_.plugin(), sound.rate, draw, options_.decay);
    picture_.assign(engine_->framePixels(), 0);
    black_ = true;
    return !same;
}

void VisHost::restart() {
    session_.restart();
    black_ = true;
}

void VisHost::resync() {
    if (sound_) sound_ = std::make_unique<StreamSound>(sound_->format(), fpsNumerator_, fpsDenominator_);
}

void VisHost::drawNext(std::uint32_t positionMs, double decay) {
    host::SoundWindow window = sound_->window();
    window.positionMs = positionMs;
    engine_->setDecay(decay);
    engine_->drawFrame(window, black_ ? nullptr : picture_.data(), picture_.data());
    black_ = false;
    sound_->advance();
}

}  // namespace skelmir::gst
