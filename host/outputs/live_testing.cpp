/*
 * Checks the screenshot path's kind first and its folder second, so a name that is not .png is
 * reported first; an empty path passes.
 */
#include "host/outputs/live_testing.h"

#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

void checkScreenshot(const LiveTesting& testing) {
    if (testing.screenshot.empty()) return;
    if (outputKindOf(testing.screenshot) != OutputKind::Png) throw usageError("--screenshot writes a .png file");
    checkWritableFolder(testing.screenshot);
}

}  // namespace skelmir::host
