#include "host/outputs/frame_conversion.h"

#include <cstring>
#include <memory>
#include <vector>

#include "host/outputs/alpha.h"
#include "host/outputs/frame_scaler.h"
#include "host/outputs/overlay.h"
#include "host/picture/yuv_convert.h"

namespace skelmir::host {

namespace {

bool scaled(const VideoOutput& output) {
    return output.drawWidth != output.width || output.drawHeight != output.height;
}

bool composed(const VideoOutput& output) {
    return !output.background.empty() || !output.title.empty() || !output.subtitle.empty();
}

// Background, title, alpha: the frame at the output's size in the host's
// pixels, laid over and under, then turned into the writer's format.
FrameConversion composedConversion(const VideoOutput& output, const std::string& pixelFormat) {
    struct Layers {
        std::vector<std::uint32_t> background;
        TitleLayer title;
    };
    auto layers = std::make_shared<Layers>();
    const int width = output.width, height = output.height;
    if (!output.background.empty()) layers->background = loadBackground(output.background, width, height);
    layers->title = makeTitleLayer(output.title, output.subtitle, width, height);
    const bool alpha = output.alpha;
    const int format = pixelFormatNamed(pixelFormat);
    const int host = hostPixelFormat(), straight = pixelFormatNamed("bgra"), yuv420 = pixelFormatNamed("yuv420p");
    const int fromWidth = output.drawWidth, fromHeight = output.drawHeight;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    return {frameBytes(format, width, height), [=]() -> ConvertFrame {
                // Each thread's own scalers and two frames of working space.
                std::shared_ptr<FrameScaler> toSize, toFormat;
                if (fromWidth != width || fromHeight != height) {
                    toSize = std::make_shared<FrameScaler>(host, fromWidth, fromHeight, host, width, height);
                }
                const int composedFormat = alpha ? straight : host;
                if (format != composedFormat && !(format == yuv420 && !alpha)) {
                    toFormat = std::make_shared<FrameScaler>(composedFormat, width, height, format, width, height);
                }
                auto work = std::make_shared<std::vector<std::uint32_t>>(2 * count);
                return [=](const std::uint32_t* drawn, std::uint8_t* out) {
                    std::uint32_t* frame = work->data();
                    std::uint32_t* spare = frame + count;
                    const std::uint32_t* picture = drawn;
                    if (toSize) {
                        toSize->scale(reinterpret_cast<const std::uint8_t*>(drawn),
                                      reinterpret_cast<std::uint8_t*>(frame));
                        picture = frame;
                    }
                    if (!layers->background.empty()) {
                        addOnto(layers->background.data(), picture, frame, count);
                    } else if (picture != frame) {
                        std::memcpy(frame, picture, count * sizeof *frame);
                    }
                    if (alpha) {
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

bool needsConversion(const VideoOutput& output) {
    return outputPixelFormat(output) != "bgr0" || scaled(output) || composed(output);
}

FrameConversion frameConversion(const VideoOutput& output) {
    const std::string pixelFormat = outputPixelFormat(output);
    if (composed(output) || output.alpha) return composedConversion(output, pixelFormat);
    // Our own exact yuv420p where nothing is scaled.
    if (pixelFormat == "yuv420p" && !scaled(output)) return yuv420Conversion(output.width, output.height);
    const int format = pixelFormatNamed(pixelFormat);
    const int fromWidth = output.drawWidth, fromHeight = output.drawHeight;
    const int width = output.width, height = output.height;
    return {frameBytes(format, width, height), [=]() -> ConvertFrame {
                auto scaler =
                    std::make_shared<FrameScaler>(hostPixelFormat(), fromWidth, fromHeight, format, width, height);
                return [scaler](const std::uint32_t* drawn, std::uint8_t* out) {
                    scaler->scale(reinterpret_cast<const std::uint8_t*>(drawn), out);
                };
            }};
}

}  // namespace skelmir::host
