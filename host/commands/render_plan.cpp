/*
 * Turns render's options and the facts of a track into a plan, throwing a usage error for what
 * cannot work. The output's part comes first: the size is settled and made even, then the encoding
 * and the drawing size are chosen from it. The frames follow, and need the plan's kind and site to
 * be set already: a clock is made for the asked stretch, its length is checked, and a PNG then
 * swaps that clock for a short one ending at its frame.
 */
#include "host/commands/render_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/base/host_error.h"
#include "host/outputs/title_layout.h"

namespace skelmir::host {

namespace {

// The picture size: --size, else the site preset's, else the default.
Size outputSize(const RenderOptions& options, const SitePreset* site) {
    if (!options.size.empty()) {
        const Size size = parseSize(options.size);
        // A square is refused too: the height must be strictly greater.
        if (site != nullptr && site->vertical && size.height <= size.width) {
            throw usageError("--for " + options.site + " is vertical: --size " + options.size +
                             " must be taller than wide");
        }
        return size;
    }
    if (site != nullptr && site->width > 0) return Size{site->width, site->height};
    return parseSize(defaults::kVideoSize);
}

// yuv420p halves the colour planes: both sides of a video must be even.
Size evenForVideo(Size size, OutputKind kind, std::vector<std::string>& notes) {
    // Y4m is named apart because isEncodedVideo does not cover it; other kinds keep odd sizes.
    if (!isEncodedVideo(kind) && kind != OutputKind::Y4m) return size;
    // The lowest bit is 1 for an odd side, so 1079 becomes 1080 and 1080 stays.
    const Size even{size.width + (size.width & 1), size.height + (size.height & 1)};
    if (!(even == size)) {
        notes.push_back("note: " + sizeText(size) + " rounded up to " + sizeText(even) + " (video needs even sizes)");
    }
    return even;
}

EncodingRequest encodingRequest(const RenderOptions& options) {
    EncodingRequest request;
    request.codec = options.codec;
    request.crf = options.crf;
    if (!options.bitrate.empty()) request.bitrate = parseBitrate(options.bitrate);
    request.encoderPreset = options.encoderPreset;
    request.site = options.site;
    request.alpha = options.alpha;
    return request;
}

// `seconds` with as few decimals as show that it is longer than `limit`
// (180.001, not 180.0), at least one.
std::string longerThan(double seconds, double limit) {
    char text[40];
    // For 180.0004 against 180, one to three decimals read back as 180, so four are printed. Nine
    // decimals end the loop in any case.
    for (int decimals = 1;; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
        if (std::strtod(text, nullptr) > limit || decimals >= 9) return text;
    }
}

void checkLength(const RenderPlan& plan) {
    if (plan.site == nullptr || plan.site->maxSeconds <= 0) return;
    const double seconds = static_cast<double>(plan.clock.sampleCount) / plan.clock.sampleRate;
    // The small margin keeps rounding in the division from refusing a render of exactly the
    // longest length.
    if (seconds <= plan.site->maxSeconds + 1e-9) return;
    char text[240];
    std::snprintf(text, sizeof text,
                  "--for %s takes at most %.0f s, and this render is %s s long: "
                  "choose a stretch with --start and --duration",
                  plan.site->name, plan.site->maxSeconds, longerThan(seconds, plan.site->maxSeconds).c_str());
    throw usageError(text);
}

// One frame, after up to a second of the frames before it so that the
// trails and the spin look as they do in a video.
void planOneFrame(RenderPlan& plan, const RenderOptions& options, const TrackFacts& track) {
    const double trackSeconds = static_cast<double>(track.frames) / track.sampleRate;
    // Without --at, a stretch of 4 s starting at 10 s gives the frame at 12 s.
    const double at = options.at ? *options.at
                                 : options.start + 0.5 * static_cast<double>(plan.clock.sampleCount) /
                                                       plan.clock.sampleRate;
    if (at >= trackSeconds) {
        char text[160];
        std::snprintf(text, sizeof text, "--at %.3f s lies past the end of %s (%.3f s long)", at,
                      track.name.c_str(), trackSeconds);
        throw usageError(text);
    }
    // At 30 fps, --at 5 starts the clock at 4 s, with firstFrame 30 and 31 frames drawn; --at 0.4
    // starts at 0, with firstFrame 12.
    const double warm = std::max(0.0, at - 1.0);
    plan.clock = makeFrameClock(track.sampleRate, options.fps, track.frames, warm, -1.0, track.name.c_str());
    // Rounding near the track's end could pass the clock's last frame, hence the limit.
    plan.firstFrame = std::min<std::int64_t>(std::llround((at - warm) * options.fps), plan.clock.frameCount() - 1);
    plan.frames = plan.firstFrame + 1;
}

}  // namespace

// Also called once for a whole batch, just for its refusals. The plan's site points at the preset
// findSitePreset refers to, not at a copy.
RenderPlan planOutput(const RenderOptions& options, OutputKind kind) {
    RenderPlan plan;
    plan.kind = kind;
    plan.site = options.site.empty() ? nullptr : &findSitePreset(options.site);
    checkTitleText(options.title, "--title");
    checkTitleText(options.subtitle, "--subtitle");
    if (options.alpha && !options.background.empty()) {
        throw usageError("--alpha does not go with --background: the background would cover every pixel");
    }
    plan.size = evenForVideo(outputSize(options, plan.site), kind, plan.notes);
    if (isEncodedVideo(kind)) {
        plan.encoding = chooseEncoding(encodingRequest(options), kind, plan.size.width, plan.size.height, options.fps);
    }
    plan.draw = chooseDrawSize(options.drawSize, plan.size);
    plan.measureLoudness = options.loudness.has_value();
    return plan;
}

void planFrames(RenderPlan& plan, const RenderOptions& options, const TrackFacts& track) {
    plan.clock = makeFrameClock(track.sampleRate, options.fps, track.frames, options.start,
                                options.duration.value_or(-1.0), track.name.c_str());
    checkLength(plan);
    plan.firstFrame = 0;
    plan.frames = plan.clock.frameCount();
    // Comes last, since the middle of the stretch is read from the clock that this call replaces.
    if (plan.kind == OutputKind::Png) planOneFrame(plan, options, track);
}

RenderPlan planRender(const RenderOptions& options, OutputKind kind, const TrackFacts& track) {
    RenderPlan plan = planOutput(options, kind);
    planFrames(plan, options, track);
    return plan;
}

}  // namespace skelmir::host
