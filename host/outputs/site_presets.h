// Upload presets (`--for NAME`): what a video site asks of the files it is
// given, as published in its upload recommendations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skelmir::host {

struct SitePreset {
    const char* name;  // --for NAME
    const char* help;
    // The picture size it sets; 0 x 0 keeps --size (or its default).
    int width = 0;
    int height = 0;
    bool vertical = false;    // --size must be taller than wide
    double maxSeconds = 0.0;  // longest render it takes; 0: any
};

const std::vector<SitePreset>& sitePresets();

// The preset of that name; a usage error naming the ones there are.
const SitePreset& findSitePreset(const std::string& name);

// The site's recommended H.264 bitrate (bits a second) for uploads of this
// size and frame rate: the row of the smallest standard size holding as
// many pixels, the high-frame-rate column from 48 fps on.
std::int64_t uploadBitrate(int width, int height, int fps);

}  // namespace skelmir::host
