// What the pipeline's converter threads make of each drawn frame for an
// output: the picture drawn at output.drawWidth x output.drawHeight,
// scaled to the output's size (libswscale, Lanczos) where the two differ,
// in the pixel format its writer takes (frame_scaler.h's layout).
#pragma once

#include "host/outputs/frame_pipeline.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

// The pixel format `output`'s writer takes, e.g. "yuv420p"; "bgr0" (the
// host's own pixels) for PNG files.
std::string outputPixelFormat(const VideoOutput& output);

// Whether frames need converting at all: PNG files of the size drawn take
// the drawn pixels as they are.
bool needsConversion(const VideoOutput& output);

FrameConversion frameConversion(const VideoOutput& output);

}  // namespace skelmir::host
