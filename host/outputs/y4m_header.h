// The YUV4MPEG2 stream header of our yuv420p frames, what other programs
// (an encoder of the user's choice) read.
#pragma once

#include <string>

namespace skelmir::host {

// The first line of a YUV4MPEG2 stream of our frames.
std::string y4mHeader(int width, int height, int fps);

}  // namespace skelmir::host
