// Video files encoded in this process with libavcodec and written with
// libavformat: the converted frames of the pipeline and the track's sound
// (soundtrack.h), as output.encoding says.
#pragma once

#include <memory>

#include "host/outputs/frame_pipeline.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

// The writer of a .mp4, .webm or .mov output; frames come in
// output.encoding.video.pixelFormat, planes back to back (frame_scaler.h).
// Throws HostError when the encoder or the file cannot be opened.
std::unique_ptr<FrameWriter> openAvEncoder(const VideoOutput& output);

}  // namespace skelmir::host
