#include "host/outputs/rgb_frames.h"

#include <vector>

namespace skelmir::host {

RgbFramesSink::RgbFramesSink(FrameSink& sink, const std::string& path, std::size_t framePixels)
    : sink_(sink), file_(path), framePixels_(framePixels) {}

std::uint32_t* RgbFramesSink::nextFrame() { return frame_ = sink_.nextFrame(); }

void RgbFramesSink::submit() {
    // The same bytes on any machine; the top byte is the plug-in's to write
    // and no output shows it.
    std::vector<unsigned char> bytes(framePixels_ * 4);
    for (std::size_t i = 0; i < framePixels_; ++i) {
        const std::uint32_t p = frame_[i];
        bytes[4 * i] = static_cast<unsigned char>(p);
        bytes[4 * i + 1] = static_cast<unsigned char>(p >> 8);
        bytes[4 * i + 2] = static_cast<unsigned char>(p >> 16);
        bytes[4 * i + 3] = 0;
    }
    file_.write(bytes.data(), bytes.size());
    sink_.submit();
}

void RgbFramesSink::finish() {
    sink_.finish();
    file_.commit();
}

}  // namespace skelmir::host
