/*
 * Chooses how a drawn frame becomes the bytes an output's writer takes, and builds the function
 * that does it. frameConversion picks one of three routes: a direct yuv420p conversion, a
 * conversion at the drawn size whose planes are then scaled up, or a full picture that is scaled,
 * laid over a background, titled and converted last. A route is a byte count and a maker. The
 * maker runs on each converter thread, so scalers and working buffers belong to one thread, while
 * the background and title are made once and shared.
 */
#include "host/outputs/frame_conversion.h"

#include <cstring>
#include <memory>
#include <vector>

#include "host/outputs/alpha.h"
#include "host/outputs/frame_scaler.h"
#include "host/outputs/overlay.h"
#include "host/picture/upscaler.h"
#include "host/picture/yuv_convert.h"

namespace skelmir::host {

namespace {

bool scaled(const VideoOutput& output) {
    return output.drawWidth != output.width || output.drawHeight != output.height;
}

// Anything laid under or over the picture needs whole pixels at the output's size, which rules out
// both yuv420p shortcuts in frameConversion.
bool composed(const VideoOutput& output) {
    return !output.background.empty() || !output.title.empty() || !output.subtitle.empty();
}

// The drawing taken to yuv420p at the size it was drawn, and its three
// planes scaled up: a ninth of the conversion's work at 4K, and no frame of
// the output's size in the host's pixels at all. Needs even sizes.
FrameConversion scaledYuv420(const VideoOutput& output) {
    const int fromWidth = output.drawWidth, fromHeight = output.drawHeight;
    const int width = output.width, height = output.height;
    return {yuv420FrameBytes(width, height), [=]() -> ConvertFrame {
                // std::function copies what it holds, so the buffer and the scalers sit behind
                // shared pointers. A copy of the returned function works in the same memory and
                // must not run at the same time as the first.
                auto small = std::make_shared<std::vector<std::uint8_t>>(yuv420FrameBytes(fromWidth, fromHeight));
                auto luma = std::make_shared<PlaneScaler>(fromWidth, fromHeight, width, height, 1);
                auto chroma = std::make_shared<PlaneScaler>(fromWidth / 2, fromHeight / 2, width / 2, height / 2, 1);
                return [=](const std::uint32_t* drawn, std::uint8_t* out) {
                    convertToYuv420(drawn, fromWidth, fromHeight, 0, fromHeight, small->data());
                    const std::size_t fromLuma = static_cast<std::size_t>(fromWidth) * fromHeight;
                    const std::size_t toLuma = static_cast<std::size_t>(width) * height;
                    luma->scale(small->data(), fromWidth, out, width);
                    for (int plane = 0; plane < 2; ++plane) {
                        // The two quarter-size chroma planes follow the luma directly: at 1280x720
                        // the luma takes 921600 bytes, so U starts at 921600 and V at 1152000.
                        chroma->scale(small->data() + fromLuma + plane * fromLuma / 4, fromWidth / 2,
                                      out + toLuma + plane * toLuma / 4, width / 2);
                    }
                };
            }};
}

// Everything else: the frame at the output's size in the host's pixels
// (scaled up by the upscaler where it was drawn smaller), the background
// under it and the title over it, the alpha, then the writer's format.
FrameConversion pictureConversion(const VideoOutput& output, const std::string& pixelFormat) {
    struct Layers {
        std::vector<std::uint32_t> background;
        TitleLayer title;
    };
    auto layers = std::make_shared<Layers>();
    const int width = output.width, height = output.height;
    // Loaded here and not in the maker, so a bad background throws to the caller of
    // frameConversion instead of on a converter thread.
    if (!output.background.empty()) layers->background = loadBackground(output.background, width, height);
    layers->title = makeTitleLayer(output.title, output.subtitle, width, height);
    const bool alpha = output.alpha;
    const int format = pixelFormatNamed(pixelFormat);
    const int host = hostPixelFormat(), straight = pixelFormatNamed("bgra"), yuv420 = pixelFormatNamed("yuv420p");
    const int fromWidth = output.drawWidth, fromHeight = output.drawHeight;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    return {frameBytes(format, width, height), [=]() -> ConvertFrame {
                // Each thread's own scalers and two frames of working space.
                std::shared_ptr<PlaneScaler> toSize;
                std::shared_ptr<FrameScaler> toFormat;
                if (fromWidth != width || fromHeight != height) {
                    toSize = std::make_shared<PlaneScaler>(fromWidth, fromHeight, width, height, 4);
                }
                const int composedFormat = alpha ? straight : host;
                // No FrameScaler is needed in two cases: the composed pixels already have the
                // writer's format and are copied, or they are opaque and convertToYuv420 takes
                // them to yuv420p.
                if (format != composedFormat && !(format == yuv420 && !alpha)) {
                    toFormat = std::make_shared<FrameScaler>(composedFormat, width, height, format, width, height);
                }
                auto work = std::make_shared<std::vector<std::uint32_t>>(2 * count);
                return [=](const std::uint32_t* drawn, std::uint8_t* out) {
                    std::uint32_t* frame = work->data();
                    std::uint32_t* spare = frame + count;
                    const std::uint32_t* picture = drawn;
                    if (toSize) {
                        toSize->scale(reinterpret_cast<const std::uint8_t*>(drawn), fromWidth * 4,
                                      reinterpret_cast<std::uint8_t*>(frame), width * 4);
                        picture = frame;
                    }
                    if (!layers->background.empty()) {
                        addOnto(layers->background.data(), picture, frame, count);
                    } else if (picture != frame) {
                        // The drawn pixels are copied even when nothing was scaled, because the
                        // title is drawn in place and the pipeline's buffer must stay as drawn:
                        // the next frame fades from it.
                        std::memcpy(frame, picture, count * sizeof *frame);
                    }
                    if (alpha) {
                        // The title goes in during this step, not after it. The result lands in
                        // the spare half of the buffer, and the swap lets the code below read
                        // `frame` in either case.
                        toStraightAlpha(frame, spare, width, height, layers->title.empty() ? nullptr : &layers->title);
                        std::swap(frame, spare);
                    } else if (!layers->title.empty()) {
                        drawLayer(layers->title, frame, width);
                    }
                    if (toFormat) {
                        toFormat->scale(reinterpret_cast<const std::uint8_t*>(frame), out);
                    } else if (format == yuv420) {
                        convertToYuv420(frame, width, height, 0, height, out);
                    } else {
                        std::memcpy(out, frame, count * sizeof *frame);
                    }
                };
            }};
}

}  // namespace

std::string outputPixelFormat(const VideoOutput& output) {
    if (isEncodedVideo(output.kind)) return output.encoding.video.pixelFormat;
    if (output.kind == OutputKind::Y4m) return "yuv420p";
    return output.alpha ? "bgra" : "bgr0";
}

// Alpha makes the format "bgra", so a PNG with alpha is converted even at the size it was drawn.
bool needsConversion(const VideoOutput& output) {
    return outputPixelFormat(output) != "bgr0" || scaled(output) || composed(output);
}

FrameConversion frameConversion(const VideoOutput& output) {
    const std::string pixelFormat = outputPixelFormat(output);
    const bool plain = !composed(output) && !output.alpha && pixelFormat == "yuv420p";
    // Our own exact yuv420p where nothing else is laid on.
    if (plain && !scaled(output)) return yuv420Conversion(output.width, output.height);
    // The chroma planes are half the drawn size, so both sides must divide by two: 1280x720 scaled
    // to 3840x2160 goes this way, 1365x768 goes through pictureConversion.
    if (plain && output.drawWidth % 2 == 0 && output.drawHeight % 2 == 0) return scaledYuv420(output);
    return pictureConversion(output, pixelFormat);
}

}  // namespace skelmir::host
