/*
 * Holds the upload presets, finds one by name, and picks a bitrate from a separate table by
 * picture size and frame rate.
 */
#include "host/outputs/site_presets.h"

#include "host/base/host_error.h"

namespace skelmir::host {

const std::vector<SitePreset>& sitePresets() {
    // Built on the first call and kept until the program ends, so references handed out by
    // findSitePreset() stay valid.
    static const std::vector<SitePreset> presets = {
        {"youtube",
         "H.264 High, yuv420p, closed GOP of half the frame rate, index at the front, AAC-LC 48 kHz stereo "
         "384 kbit/s, bitrate from the site's table for the size and frame rate",
         0, 0, false, 0.0},
        {"shorts", "the same at 1080x1920, vertical, at most 3 minutes", 1080, 1920, true, 180.0},
    };
    return presets;
}

const SitePreset& findSitePreset(const std::string& name) {
    std::string names;
    for (const SitePreset& p : sitePresets()) {
        if (name == p.name) return p;
        // Collected while searching, so the list is complete once no name has matched.
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    }
    throw usageError("--for " + name + ": no such preset (there are " + names + ")");
}

std::int64_t uploadBitrate(int width, int height, int fps) {
    // Standard-frame-rate and high-frame-rate (48, 50, 60) columns, the top
    // of each published range: our frames are dense and detailed.
    struct Row {
        std::int64_t pixels;
        std::int64_t standard, high;
    };
    static const Row rows[] = {
        {640 * 360, 1'000'000, 1'500'000},     {854 * 480, 2'500'000, 4'000'000},
        {1280 * 720, 5'000'000, 7'500'000},    {1920 * 1080, 8'000'000, 12'000'000},
        {2560 * 1440, 16'000'000, 24'000'000}, {3840 * 2160, 45'000'000, 68'000'000},
    };
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    // Pictures larger than the last row use that row.
    const Row* row = &rows[std::size(rows) - 1];
    // Rows ascend, so the first that fits is the smallest. Only the pixel count matters, not the
    // orientation: 1080x1920 has 2,073,600 pixels, matches the 1920x1080 row, and at 60 fps gets
    // 12,000,000.
    for (const Row& r : rows) {
        if (pixels <= r.pixels) {
            row = &r;
            break;
        }
    }
    return fps >= 48 ? row->high : row->standard;
}

}  // namespace skelmir::host
