#include "host/outputs/y4m_header.h"

namespace skelmir::host {

std::string y4mHeader(int width, int height, int fps) {
    // C420jpeg: chroma centred in each 2x2 block, as convertToYuv420 makes it.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(fps) +
           ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
}

}  // namespace skelmir::host
