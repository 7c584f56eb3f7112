// More channels than two brought down to the stereo the plug-in is given,
// with the ITU-R BS.775 coefficients: the centre and the surrounds at -3 dB,
// the LFE left out. One table for the native decoder and the page.
#pragma once

#include <vector>

namespace skelmir::host {

enum class Speaker { Left, Right, Center, Lfe, LeftSurround, RightSurround, BackCenter, Other };

// Where each channel of a file of `channels` goes when the file does not
// say: the WAV order, or (`vorbisOrder`) the order of Ogg and Opus.
// Unknown counts alternate left and right.
std::vector<Speaker> defaultLayout(int channels, bool vorbisOrder);

// Each channel's weight in the left and in the right output.
struct DownMix {
    std::vector<float> left, right;
};
// Mono goes to both sides at full weight, stereo stays as it is.
DownMix downMixOf(const std::vector<Speaker>& layout);

}  // namespace skelmir::host
