// Frames of 0x..RRGGBB pixels to yuv420p, the picture format encoders take.
//
// BT.709 matrix, limited ("TV") range: Y 16..235, U and V 16..240, 128 for
// grey. Each U/V sample is the mean of a 2x2 block of pixels, so the chroma
// sits at the centre of the block (what YUV4MPEG2 calls C420jpeg and H.264
// calls chroma sample location "center"). Every encoder command that takes
// these frames must state the same matrix, range and siting.
//
// Integer arithmetic only, rounded to nearest, so the result is exact and
// the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir::host {

// Bytes of one yuv420p frame: the Y plane, then U, then V. Width and height
// must be even.
std::size_t yuv420FrameBytes(int width, int height);

// Converts the row pairs of rows [rowBegin, rowEnd) (both even) of a
// width x height frame (tightly packed, row 0 at the top) into the matching
// parts of the three planes of `yuv`, laid out as yuv420FrameBytes says.
// Disjoint row ranges may be converted at the same time on several threads.
void convertToYuv420(const std::uint32_t* pixels, int width, int height, int rowBegin, int rowEnd, std::uint8_t* yuv);

}  // namespace skelmir::host
