/*
 * Turns drawn pictures into planar video frames along one of three routes, settled once in the
 * constructor. With equal sizes and nothing to lay on, a picture is converted directly; with only
 * scaling to do, it is converted first and its planes scaled; otherwise it is composed as pixels
 * and converted last. convert tells the routes apart by composed_ and by which scalers exist, and
 * reuses the object's buffers, so calls on one object must not overlap.
 */
#include "web/video_frames.h"

#include <algorithm>

#include "host/picture/yuv_convert.h"

namespace skelmir::web {

using host::PlaneScaler;

VideoFrames::VideoFrames(host::Size draw, host::Size video, std::vector<std::uint32_t> background,
                         host::TitleLayer title)
    : draw_(draw), video_(video), background_(std::move(background)), title_(std::move(title)) {
    const bool scaled = !(draw_ == video_);
    // An odd side has no exact half for the chroma planes, so a drawing 853 wide is scaled as
    // pixels instead.
    composed_ = !background_.empty() || !title_.empty() || (scaled && (draw_.width % 2 != 0 || draw_.height % 2 != 0));
    if (!scaled) {
        if (composed_) frame_.resize(static_cast<std::size_t>(video_.width) * video_.height);
        // All scalers stay null here, which convert takes to mean that the sizes are equal.
        return;
    }
    if (composed_) {
        pixels_ = std::make_unique<PlaneScaler>(draw_.width, draw_.height, video_.width, video_.height, 4);
        frame_.resize(static_cast<std::size_t>(video_.width) * video_.height);
    } else {
        luma_ = std::make_unique<PlaneScaler>(draw_.width, draw_.height, video_.width, video_.height, 1);
        chroma_ =
            std::make_unique<PlaneScaler>(draw_.width / 2, draw_.height / 2, video_.width / 2, video_.height / 2, 1);
        small_.resize(host::yuv420FrameBytes(draw_.width, draw_.height));
    }
}

std::size_t VideoFrames::frameBytes() const { return host::yuv420FrameBytes(video_.width, video_.height); }

void VideoFrames::convert(const std::uint32_t* drawn, std::uint8_t* yuv) {
    const int width = video_.width, height = video_.height;
    if (!composed_ && !luma_) {
        host::convertToYuv420(drawn, width, height, 0, height, yuv);
        return;
    }
    if (!composed_) {
        const int fromWidth = draw_.width, fromHeight = draw_.height;
        host::convertToYuv420(drawn, fromWidth, fromHeight, 0, fromHeight, small_.data());
        const std::size_t fromLuma = static_cast<std::size_t>(fromWidth) * fromHeight;
        const std::size_t toLuma = static_cast<std::size_t>(width) * height;
        luma_->scale(small_.data(), fromWidth, yuv, width);
        for (int plane = 0; plane < 2; ++plane) {
            // U and V each take a quarter of the luma's bytes. For 1280 x 720, U starts at 921600
            // and V at 1152000.
            chroma_->scale(small_.data() + fromLuma + plane * fromLuma / 4, fromWidth / 2,
                           yuv + toLuma + plane * toLuma / 4, width / 2);
        }
        return;
    }
    const std::size_t count = frame_.size();
    const std::uint32_t* picture = drawn;
    if (pixels_) {
        pixels_->scale(reinterpret_cast<const std::uint8_t*>(drawn), draw_.width * 4,
                       reinterpret_cast<std::uint8_t*>(frame_.data()), width * 4);
        picture = frame_.data();
    }
    if (!background_.empty()) {
        // After scaling, picture is frame_ itself, so addOnto must accept the same buffer as
        // source and result.
        host::addOnto(background_.data(), picture, frame_.data(), count);
    } else if (picture != frame_.data()) {
        // The title is drawn in place and the caller's picture is const, so it is copied first.
        std::copy_n(picture, count, frame_.data());
    }
    // Drawn after the background is added, so that the title lies on top.
    if (!title_.empty()) host::drawLayer(title_, frame_.data(), width);
    host::convertToYuv420(frame_.data(), width, height, 0, height, yuv);
}

}  // namespace skelmir::web
