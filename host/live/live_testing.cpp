/*
 * Checks the screenshot option: an empty path passes as no screenshot, and a kind other than PNG
 * is refused before the folder is checked.
 */
#include "host/live/live_testing.h"

#include "host/common/host_error.h"
#include "host/common/output_file.h"
#include "host/video/video_output.h"

namespace skelmir::host {

void checkScreenshot(const LiveTesting& testing) {
    if (testing.screenshot.empty()) return;
    if (outputKindOf(testing.screenshot) != OutputKind::Png) throw usageError("--screenshot writes a .png file");
    checkWritableFolder(testing.screenshot);
}

}  // namespace skelmir::host
