// How our yuv420p frames are handed to other programs: the YUV4MPEG2
// header, and the ffmpeg command line that encodes them with the track's
// sound.
#pragma once

#include <string>
#include <vector>

#include "host/video/video_output.h"

namespace skelmir::host {

// The first line of a YUV4MPEG2 stream of our frames.
std::string y4mHeader(int width, int height, int fps);

// The ffmpeg command line that encodes yuv420p frames from stdin with the
// output's audio into `target`, as output.encoding says; the matrix, range
// and chroma siting are stated on input and output.
std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target);

}  // namespace skelmir::host
