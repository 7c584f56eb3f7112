// What one render will do, worked out from the command line and the track's
// length alone, before anything is decoded, drawn or written: the output's
// kind and size, where the plug-in draws, the encoding, the frames and the
// passes over the sound. Pure, so that every rule of what goes with what is
// tested without encoding anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/analysis/frame_clock.h"
#include "host/commands/render.h"
#include "host/outputs/encoding.h"
#include "host/outputs/site_presets.h"
#include "host/outputs/video_output.h"
#include "host/picture/picture_size.h"

namespace skelmir::host {

// What the plan needs of the track.
struct TrackFacts {
    std::string name;
    int sampleRate = 0;
    std::int64_t frames = 0;  // sample frames
};

struct RenderPlan {
    OutputKind kind = OutputKind::Mp4;
    Size size;                        // the output's
    Size draw;                        // where the plug-in draws
    const SitePreset* site = nullptr;
    Encoding encoding;                // .mp4, .webm and .mov
    std::vector<std::string> notes;   // said before the render (a size rounded up)

    // The frames: the clock's, from 0; frames before firstFrame (a .png's
    // run-up) are drawn but not written.
    FrameClock clock;
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;

    // The passes over the sound: a loudness measurement first, when asked.
    bool measureLoudness = false;
};

// The output's part, which needs no track: throws a usage error for every
// combination that cannot work.
RenderPlan planOutput(const RenderOptions& options, OutputKind kind);

// Adds the frames of rendering `track`; throws a usage error for a stretch
// outside it or longer than the preset takes.
void planFrames(RenderPlan& plan, const RenderOptions& options, const TrackFacts& track);

// Both.
RenderPlan planRender(const RenderOptions& options, OutputKind kind, const TrackFacts& track);

}  // namespace skelmir::host
