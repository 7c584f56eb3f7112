// Opens the sink that writes a render's frames where its output names.
#pragma once

#include <memory>

#include "host/outputs/frame_pipeline.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

// Opens the sink for `output`.
std::unique_ptr<FrameSink> openSink(const VideoOutput& output);

}  // namespace skelmir::host
