/*
 * Names the speaker behind each channel of a file, then turns that list into left and right
 * weights. The two steps meet only in the list of speakers, whose position is the channel's index
 * in the file, so a layout read from elsewhere can go straight to downMixOf().
 */
#include "host/analysis/downmix.h"

namespace skelmir::host {

namespace {

// Used for the surrounds and the back centre as well as the front centre.
constexpr float kCentre = 0.70710678f;  // -3 dB

}  // namespace

std::vector<Speaker> defaultLayout(int channels, bool vorbisOrder) {
    using S = Speaker;
    using V = std::vector<Speaker>;
    // The orders differ where it matters: with six channels the centre is index 1 here but 2 in
    // the WAV order, and the LFE is last here but index 3 there. The wrong table would send a side
    // channel to both outputs.
    if (vorbisOrder) {
        switch (channels) {
            case 3:
                return V{S::Left, S::Center, S::Right};
            case 4:
                return V{S::Left, S::Right, S::LeftSurround, S::RightSurround};
            case 5:
                return V{S::Left, S::Center, S::Right, S::LeftSurround, S::RightSurround};
            case 6:
                return V{S::Left, S::Center, S::Right, S::LeftSurround, S::RightSurround, S::Lfe};
            case 7:
                return V{S::Left, S::Center, S::Right, S::LeftSurround, S::RightSurround, S::BackCenter, S::Lfe};
            case 8:
                // Eight channels have two surround pairs; both use the same two speakers and so
                // get the same weights.
                return V{S::Left,         S::Center,        S::Right,         S::LeftSurround,
                         S::RightSurround, S::LeftSurround, S::RightSurround, S::Lfe};
            default:
                break;
        }
    } else {
        switch (channels) {
            case 3:
                return V{S::Left, S::Right, S::Center};
            case 4:
                return V{S::Left, S::Right, S::LeftSurround, S::RightSurround};
            case 5:
                return V{S::Left, S::Right, S::Center, S::LeftSurround, S::RightSurround};
            case 6:
                return V{S::Left, S::Right, S::Center, S::Lfe, S::LeftSurround, S::RightSurround};
            case 7:
                return V{S::Left, S::Right, S::Center, S::Lfe, S::BackCenter, S::LeftSurround, S::RightSurround};
            case 8:
                return V{S::Left, S::Right,        S::Center,       S::Lfe,
                         S::LeftSurround, S::RightSurround, S::LeftSurround, S::RightSurround};
            default:
                break;
        }
    }
    V layout;
    // One and two channels also end here, as Left and as Left, Right.
    for (int c = 0; c < channels; ++c) layout.push_back(c % 2 == 0 ? S::Left : S::Right);
    return layout;
}

DownMix downMixOf(const std::vector<Speaker>& layout) {
    DownMix mix;
    mix.left.assign(layout.size(), 0.0f);
    mix.right.assign(layout.size(), 0.0f);
    // Without this case a mono file, labelled Left by defaultLayout(), would sound on the left
    // only.
    if (layout.size() == 1) {
        mix.left[0] = mix.right[0] = 1.0f;
        return mix;
    }
    // With two channels the labels are ignored: the first goes left and the second right.
    if (layout.size() == 2) {
        mix.left[0] = mix.right[1] = 1.0f;
        return mix;
    }
    // The weights are not scaled to sum to one. For six channels in WAV order the left row is 1,
    // 0, 0.707, 0, 0.707, 0, so loud input on several channels can add up beyond full scale.
    for (std::size_t k = 0; k < layout.size(); ++k) {
        switch (layout[k]) {
            case Speaker::Left:
                mix.left[k] = 1.0f;
                break;
            case Speaker::Right:
                mix.right[k] = 1.0f;
                break;
            case Speaker::Center:
            case Speaker::BackCenter:
                mix.left[k] = mix.right[k] = kCentre;
                break;
            case Speaker::LeftSurround:
                mix.left[k] = kCentre;
                break;
            case Speaker::RightSurround:
                mix.right[k] = kCentre;
                break;
            case Speaker::Lfe:
                break;  // left out, as the standard down-mix does
            case Speaker::Other:
                // A speaker of unknown place goes to both sides at half weight.
                mix.left[k] = mix.right[k] = 0.5f;
                break;
        }
    }
    return mix;
}

}  // namespace skelmir::host
