/*
 * Turns FFmpeg's negative return codes into HostError with readable text, and limits what the
 * libraries log.
 */
#include "host/sources/av_error.h"

#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "host/base/host_error.h"

namespace skelmir::host {

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int avCheck(int code, const std::string& what) {
    if (code < 0) throw HostError(what + ": " + avErrorText(code));
    return code;
}

void quietFfmpegLogs() {
    static std::once_flag once;
    // Later calls do nothing; the final 0 given to setenv keeps an SVT_LOG already in the
    // environment.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        // SVT-AV1 prints its own banner and settings unless told not to.
        setenv("SVT_LOG", "1", 0);
    });
}

}  // namespace skelmir::host
