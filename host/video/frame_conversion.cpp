/*
 * Chooses the pixel format an output needs and how drawn frames get there. Unscaled yuv420p takes
 * the dedicated conversion; other cases handled by frameConversion() go through a FrameScaler,
 * which changes size and format in one step.
 */
#include "host/video/frame_conversion.h"

#include <memory>

#include "host/video/frame_scaler.h"

namespace skelmir::host {

namespace {

bool scaled(const VideoOutput& output) {
    return output.drawWidth != output.width || output.drawHeight != output.height;
}

}  // namespace

std::string outputPixelFormat(const VideoOutput& output) {
    if (isEncodedVideo(output.kind)) return output.encoding.video.pixelFormat;
    if (output.kind == OutputKind::Y4m) return "yuv420p";
    return "bgr0";
}

// Only "bgr0" at the drawn size passes unconverted; a PNG drawn at 1920x1080 for a 1280x720 output
// still needs scaling.
bool needsConversion(const VideoOutput& output) { return outputPixelFormat(output) != "bgr0" || scaled(output); }

FrameConversion frameConversion(const VideoOutput& output) {
    const std::string pixelFormat = outputPixelFormat(output);
    // Our own exact yuv420p where nothing is scaled.
    if (pixelFormat == "yuv420p" && !scaled(output)) return yuv420Conversion(output.width, output.height);
    const int format = pixelFormatNamed(pixelFormat);
    // Copied into locals so that the lambda captures plain numbers and does not depend on output's
    // lifetime.
    const int fromWidth = output.drawWidth, fromHeight = output.drawHeight;
    const int width = output.width, height = output.height;
    // Each call of this factory makes a separate scaler; copies of the function it returns share
    // that one, which lives as long as any of them.
    return {frameBytes(format, width, height), [=]() -> ConvertFrame {
                auto scaler =
                    std::make_shared<FrameScaler>(hostPixelFormat(), fromWidth, fromHeight, format, width, height);
                return [scaler](const std::uint32_t* drawn, std::uint8_t* out) {
                    scaler->scale(reinterpret_cast<const std::uint8_t*>(drawn), out);
                };
            }};
}

}  // namespace skelmir::host
