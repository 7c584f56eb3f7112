// What a render will do, planned from the options and the track's length
// alone: nothing is decoded, drawn or encoded here.
#include <gtest/gtest.h>

#include <functional>

#include "host/base/host_error.h"
#include "host/commands/render_plan.h"

using namespace skelmir::host;

namespace {

// A 10 s track at 48 kHz.
const TrackFacts kTrack{"song.flac", 48000, 480000};

// Starts from default options with kTrack as the only input, then runs the edit last, so a case
// can change anything. The result is returned by value, which lets a table row build its options
// in place.
RenderOptions with(const std::function<void(RenderOptions&)>& set) {
    RenderOptions options;
    options.inputs = {kTrack.name};
    set(options);
    return options;
}

TEST(RenderPlan, SizesEncodingAndFrames) {
    // The expected plan for one set of options. firstFrame counts from the start of the planned
    // frames, not from the start of the track, so it equals the number of run-up frames before the
    // one that is kept.
    struct Case {
        const char* what;
        RenderOptions options;
        OutputKind kind;
        Size size, draw;
        std::string encoder;  // empty: not encoded
        std::int64_t firstFrame, frames;
        std::size_t notes;
    };
    // The track lasts 480000 / 48000 = 10 s, so 600 frames mean 60 fps by default, and 3 s at 30
    // fps give 90. Shorts drawn at 720 rows are 720 * 1080 / 1920 = 405 wide. A frame at 4 s gets
    // 60 frames of run-up and makes 61 in all; at 0.5 s and 10 fps only 5 frames come before it,
    // so the run-up is cut to those.
    const Case cases[] = {
        {"the defaults", with([](RenderOptions&) {}), OutputKind::Mp4, {1280, 720}, {1280, 720}, "libx264", 0, 600, 0},
        {"odd sizes rounded up for video", with([](RenderOptions& o) { o.size = "641x361"; }), OutputKind::Webm,
         {642, 362}, {642, 362}, "libvpx-vp9", 0, 600, 1},
        {"odd sizes kept for PNG frames", with([](RenderOptions& o) { o.size = "641x361"; }), OutputKind::PngSequence,
         {641, 361}, {641, 361}, "", 0, 600, 0},
        {"a stretch at 30 fps", with([](RenderOptions& o) { o.start = 2.0, o.duration = 3.0, o.fps = 30; }),
         OutputKind::Y4m, {1280, 720}, {1280, 720}, "", 0, 90, 0},
        {"the youtube preset draws 1080p at 720 rows",
         with([](RenderOptions& o) { o.site = "youtube", o.size = "1080p"; }), OutputKind::Mp4, {1920, 1080},
         {1280, 720}, "libx264", 0, 600, 0},
        {"shorts are vertical", with([](RenderOptions& o) { o.site = "shorts"; }), OutputKind::Mp4, {1080, 1920},
         {405, 720}, "libx264", 0, 600, 0},
        {"a draw size of the output's shape", with([](RenderOptions& o) { o.size = "2160p", o.drawSize = "720p"; }),
         OutputKind::Mov, {3840, 2160}, {1280, 720}, "prores_ks", 0, 600, 0},
        {"one frame after a second's run-up", with([](RenderOptions& o) { o.at = 4.0; }), OutputKind::Png,
         {1280, 720}, {1280, 720}, "", 60, 61, 0},
        {"one frame near the start", with([](RenderOptions& o) { o.at = 0.5, o.fps = 10; }), OutputKind::Png,
         {1280, 720}, {1280, 720}, "", 5, 6, 0},
    };
    for (const Case& c : cases) {
        // The checks below don't stop the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(c.what);
        const RenderPlan plan = planRender(c.options, c.kind, kTrack);
        EXPECT_EQ(plan.size, c.size);
        EXPECT_EQ(plan.draw, c.draw);
        EXPECT_EQ(plan.encoding.video.encoder, c.encoder);
        EXPECT_EQ(plan.firstFrame, c.firstFrame);
        EXPECT_EQ(plan.frames, c.frames);
        // Only the number of notes is compared: rounding 641x361 up gives one, keeping it for PNG
        // gives none.
        EXPECT_EQ(plan.notes.size(), c.notes);
    }
}

// The extra measuring pass is planned only once a loudness target is set; default options leave it
// out.
TEST(RenderPlan, LoudnessIsAPassOfItsOwn) {
    EXPECT_FALSE(planRender(with([](RenderOptions&) {}), OutputKind::Mp4, kTrack).measureLoudness);
    EXPECT_TRUE(planRender(with([](RenderOptions& o) { o.loudness = -14.0; }), OutputKind::Mp4, kTrack).measureLoudness);
}

TEST(RenderPlan, RefusesWhatCannotWork) {
    struct Case {
        RenderOptions options;
        OutputKind kind;
        std::string message;
    };
    // Both time limits are tested against the 10 s track: a start of exactly 10.0 is already
    // refused, as no frame would remain. The 640x640 draw size is square while the default output
    // is 1280x720, and 1080p is wider than it is tall, which shorts don't accept.
    const Case cases[] = {
        {with([](RenderOptions& o) { o.codec = "vp9"; }), OutputKind::Mp4, "--codec vp9 does not go in .mp4"},
        {with([](RenderOptions& o) { o.site = "shorts", o.size = "1080p"; }), OutputKind::Mp4, "must be taller"},
        {with([](RenderOptions& o) { o.drawSize = "640x640"; }), OutputKind::Mp4, "have different shapes"},
        {with([](RenderOptions& o) { o.alpha = true, o.background = "b.png"; }), OutputKind::Webm,
         "--alpha does not go with --background"},
        {with([](RenderOptions& o) { o.start = 10.0; }), OutputKind::Mp4, "--start 10.000 s lies at or past the end"},
        {with([](RenderOptions& o) { o.at = 12.0; }), OutputKind::Png, "--at 12.000 s lies past the end"},
        {with([](RenderOptions& o) { o.site = "youtube"; }), OutputKind::Webm, "writes H.264 in .mp4"},
    };
    for (const Case& c : cases) {
        // Caught by hand rather than with EXPECT_THROW, because the exit code and the message are
        // checked too.
        try {
            planRender(c.options, c.kind, kTrack);
            ADD_FAILURE() << "no error, expected: " << c.message;
        } catch (const HostError& e) {
            EXPECT_EQ(e.exitCode(), kExitUsage) << e.what();
            // A substring is enough, so the wording around it can change freely.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RenderPlan, ShortsTakeThreeMinutesAtMost) {
    // A track of 240 s, longer than shorts allow.
    const TrackFacts long_{"long.wav", 48000, 48000 * 240};
    // The limit applies to the stretch rendered, not to the track, and exactly 180 s still passes.
    EXPECT_NO_THROW(planRender(with([](RenderOptions& o) { o.site = "shorts", o.duration = 180.0; }),
                               OutputKind::Mp4, long_));
    // With no duration the whole 240 s would be rendered.
    EXPECT_THROW(planRender(with([](RenderOptions& o) { o.site = "shorts"; }), OutputKind::Mp4, long_), HostError);
}

}  // namespace
