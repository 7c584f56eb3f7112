// `skelmir render` for publishing: codecs, quality, the upload presets, and
// every combination that cannot work refused as a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <zlib.h>

#include "commands/command_test.h"
#include "host/base/paths.h"
#include "host/outputs/overlay.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/site_presets.h"
#include "host/picture/upscaler.h"
#include "host/picture/yuv_convert.h"

using namespace hosttest;

namespace {

// The key frames' indices in the video stream.
std::vector<int> keyFrames(const std::string& file) {
    // The compact writer gives one line per frame, "frame|key_frame=1" or "frame|key_frame=0", in
    // the order ffprobe outputs the frames.
    RunResult r =
        runShell("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of compact " + quote(file));
    std::vector<int> out;
    std::istringstream lines(r.output);
    std::string line;
    // n counts frame lines, not lines of output, so anything else in the output is skipped without
    // shifting the indices. With key frames at the first and sixteenth frame the result is {0,
    // 15}.
    for (int n = 0; std::getline(lines, line);) {
        if (line.rfind("frame|", 0) != 0) continue;
        if (contains(line, "key_frame=1")) out.push_back(n);
        ++n;
    }
    return out;
}

// The types of an MP4 file's top-level boxes, in order.
std::vector<std::string> topBoxes(const std::string& file) {
    const std::string bytes = readAll(file);
    std::vector<std::string> out;
    // A box starts with a 32-bit big-endian size, which includes its own header, and a four-letter
    // type. Adding the size to the offset lands on the next header: a 32-byte ftyp at 0 puts the
    // next box at 32. Boxes nested inside are stepped over.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        // The cast through unsigned char keeps bytes from 0x80 up from turning negative, and the
        // 64-bit result leaves room for the shifts below.
        auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
        std::uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        out.push_back(bytes.substr(at + 4, 4));
        // A size of 1 means the real size is in the eight bytes after the type, as a large mdat
        // may have it.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | byte(at + 8 + i);
        }
        // A size of 0 means the box runs to the end of the file, and 1 to 7 cannot be a box at
        // all. Both end the walk, which would otherwise stay at the same offset or land inside a
        // header. The box's type is already in the list by then.
        if (size < 8) break;
        at += size;
    }
    return out;
}

// The settings x264 wrote into the stream ("bitrate=100 vbv_maxrate=100 ...").
std::string x264Settings(const std::string& file) {
    const std::string bytes = readAll(file);
    // x264 puts its version and options as plain text in a user data message of the stream, so a
    // search of the raw bytes finds them without demuxing. The text ends at a NUL.
    const std::size_t at = bytes.find("x264 - core");
    if (at == std::string::npos) return "";
    return bytes.substr(at, bytes.find('\0', at) - at);
}

// Joins a command line for failure messages, so that a failing row of a table can be told from the
// others. Nothing is quoted, so it is not meant to be run.
std::string argsText(const std::vector<std::string>& args) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    return shown;
}

// Each row must end with exit code 2, the usage error, and the wanted text in the output. At the
// end the folder is listed, because a refused command must not leave an output file behind.
TEST_F(Cli, ImpossibleCombinationsAreUsageErrors) {
    const std::string mp4 = folder.file("x.mp4"), webm = folder.file("x.webm"), mov = folder.file("x.mov");
    const std::string y4m = folder.file("x.y4m"), png = folder.file("x.png");
    const std::string longTrack = folder.file("long.wav");
    // One second more than the 180 s that the shorts preset takes. Mono at 8 kHz keeps the file
    // small: 8000 * 181 = 1448000 samples.
    writeWav(longTrack, 8000, 1, std::vector<float>(8000 * 181, 0.1f));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The two CRF limits are separate checks: 60 is inside the option's own 0 to 63 but above
    // h264's 51, so the message names the codec, while 70 is outside the option's range and is
    // refused without naming one. Messages are matched as substrings, so a row may give just the
    // telling part.
    const std::vector<Case> cases = {
        {{"-o", mp4, "--codec", "vp9"}, "--codec vp9 does not go in .mp4 (it takes h264, h265, av1)"},
        {{"-o", webm, "--codec", "h264"}, "--codec h264 does not go in .webm (it takes vp9, av1)"},
        {{"-o", mov, "--codec", "h265"}, "--codec h265 does not go in .mov (it takes prores)"},
        {{"-o", mp4, "--codec", "mpeg2"}, "--codec mpeg2: no such codec"},
        {{"-o", y4m, "--codec", "h264"}, "--codec does not go with .y4m"},
        {{"-o", png, "--crf", "20"}, "--crf does not go with PNG output"},
        {{"-o", mp4, "--crf", "20", "--bitrate", "5M"}, "--crf and --bitrate both set the quality"},
        {{"-o", mp4, "--crf", "60"}, "--crf 60 does not go with h264: its CRF is 0 to 51"},
        {{"-o", webm, "--codec", "av1", "--crf", "0"}, "--crf 0 does not go with av1: its CRF is 1 to 63"},
        {{"-o", mp4, "--crf", "70"}, "--crf: must be 0 to 63"},
        {{"-o", mp4, "--crf", "2.5"}, "--crf: must be 0 to 63 (a whole number)"},
        {{"-o", mp4, "--bitrate", "fast"}, "bad --bitrate fast"},
        {{"-o", mp4, "--bitrate", "5"}, "bad --bitrate 5: write bits a second, 10k to 1000M"},
        {{"-o", mp4, "--encoder-preset", "turbo"}, "--encoder-preset turbo is not one of h264's: ultrafast to placebo"},
        {{"-o", webm, "--encoder-preset", "9"}, "--encoder-preset 9 is not one of vp9's: 0 to 8"},
        {{"-o", mov, "--crf", "20"}, "--crf does not go with prores"},
        {{"-o", mov, "--bitrate", "20M"}, "--bitrate does not go with prores"},
        {{"-o", mov, "--encoder-preset", "fast"}, "--encoder-preset does not go with prores"},
        {{"-o", mp4, "--for", "tiktok"}, "--for tiktok: no such preset (there are youtube, shorts)"},
        {{"-o", webm, "--for", "youtube"}, "--for youtube writes H.264 in .mp4, not .webm"},
        {{"-o", mp4, "--for", "youtube", "--codec", "h265"},
         "--for youtube is H.264: it does not go with --codec h265"},
        {{"-o", mov, "--for", "youtube"}, "--for youtube writes H.264 in .mp4, not .mov"},
        {{"-o", mp4, "--for", "shorts", "--size", "1080p"}, "--for shorts is vertical: --size 1080p"},
        {{"-o", mp4, "--size", "720p-diagonal"}, "bad --size 720p-diagonal"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", wav, "--plugin", SKELMIR_PLUGIN};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runSkelmir(args);
        EXPECT_EQ(r.exitCode, 2) << argsText(args) << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message))
            << argsText(args) << "\nwanted: " << c.message << "\ngot: " << r.output;
    }
    // Too long for the preset, with as many digits as show it (180.001
    // was said to be 180.0 s long, which is no more than 180).
    for (const auto& [duration, shown] : {std::pair<std::string, std::string>{"", "181.0"}, {"180.001", "180.001"}}) {
        std::vector<std::string> args = {"render", longTrack, "-o", mp4, "--for", "shorts", "--plugin", SKELMIR_PLUGIN};
        // Without --duration the whole 181 s track is rendered. With 180.001 the render is over
        // the limit by a thousandth of a second and must still be refused.
        if (!duration.empty()) args.insert(args.end(), {"--duration", duration});
        RunResult r = runSkelmir(args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "--for shorts takes at most 180 s, and this render is " + shown + " s long"))
            << r.output;
    }
    // The outputs above are all named x.something, so one search covers them, and -A lists hidden
    // files too, where a temporary name might hide. The track, long.wav, does not match.
    RunResult left = runShell("ls -A " + quote(folder.path()));
    EXPECT_FALSE(contains(left.output, "x.")) << left.output;
}

// What the site asks for, read back from the file.
TEST_F(Cli, TheYoutubePresetWritesWhatTheSiteAsksFor) {
    const std::string mp4 = folder.file("up.mp4");
    // 1.5 s at 30 fps makes 45 frames, enough for three groups of 15 pictures, so the key frame
    // spacing can be seen to repeat.
    RunResult r = runSkelmir({"render", wav, "-o", mp4, "--for", "youtube", "--size", "320x180", "--fps", "30",
                              "--duration", "1.5", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(probe(mp4, "v:0", "codec_name"), "h264");
    EXPECT_EQ(probe(mp4, "v:0", "profile"), "High");
    EXPECT_EQ(probe(mp4, "v:0", "pix_fmt"), "yuv420p");
    // ffprobe gives the depth of frame reordering here, which is not the count of B-frames in a
    // row; that one is read from x264's settings below.
    EXPECT_EQ(probe(mp4, "v:0", "has_b_frames"), "2");
    // A key frame every half second, and nowhere else.
    EXPECT_EQ(keyFrames(mp4), (std::vector<int>{0, 15, 30}));
    const std::string x264 = x264Settings(mp4);
    // The spaces at both ends make each entry match a whole setting: " keyint=15 " is not met by
    // keyint=150, nor " bitrate=900 " by a longer name that ends in bitrate.
    for (const char* setting : {" keyint=15 ", " scenecut=0 ", " bframes=2 ", " open_gop=0 ", " bitrate=900 ",
                                " vbv_maxrate=900 ", " vbv_bufsize=200 ", " cabac=1 "}) {
        EXPECT_TRUE(contains(x264, setting)) << setting << " not in " << x264;
    }
    // The index (moov) before the media data (mdat): "faststart".
    const auto boxes = topBoxes(mp4);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"),
               mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both boxes must be found before their order means anything: with no mdat, its iterator would
    // be the end of the list and moov would compare as earlier.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(probe(mp4, "a:0", "codec_name"), "aac");
    EXPECT_EQ(probe(mp4, "a:0", "profile"), "LC");
    EXPECT_EQ(probe(mp4, "a:0", "sample_rate"), "48000");
    EXPECT_EQ(probe(mp4, "a:0", "channels"), "2");
    // FFmpeg's AAC encoder spends what the sound needs, up to the rate: on
    // this track well above the 192 kbit/s of an ordinary render.
    const double audioBits = std::atof(probe(mp4, "a:0", "bit_rate").c_str());
    EXPECT_GT(audioBits, 230000);
    EXPECT_LT(audioBits, 400000);
}

TEST_F(Cli, ShortsAreVerticalAndSizeNamesWork) {
    const std::string mp4 = folder.file("short.mp4");
    // No --size is given, so the 1080x1920 checked below comes from the preset itself.
    RunResult r = runSkelmir(
        {"render", wav, "-o", mp4, "--for", "shorts", "--fps", "30", "--duration", "0.3", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(probe(mp4, "v:0", "width"), "1080");
    EXPECT_EQ(probe(mp4, "v:0", "height"), "1920");
    EXPECT_EQ(probe(mp4, "v:0", "profile"), "High");
    struct Named {
        const char* name;
        const char* width;
        const char* height;
    };
    // One name for each shape: the plain name is landscape, -vertical swaps the sides and -square
    // uses the short side twice. 0.2 s at 5 fps is a single frame, which is enough to read the
    // size from.
    for (const Named& n :
         {Named{"720p", "1280", "720"}, Named{"720p-vertical", "720", "1280"}, Named{"720p-square", "720", "720"}}) {
        const std::string y4m = folder.file(std::string(n.name) + ".y4m");
        r = runSkelmir({"render", wav, "-o", y4m, "--size", n.name, "--fps", "5", "--duration", "0.2", "--plugin",
                        SKELMIR_PLUGIN});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(probe(y4m, "v:0", "width"), n.width) << n.name;
        EXPECT_EQ(probe(y4m, "v:0", "height"), n.height) << n.name;
    }
}

// Bursts of full-band noise with near silence between, 1.5 s each: the
// picture goes from dark and still to as busy as it gets, the hardest case
// for a rate cap (an encoder that saved up bits in the dark spends them at
// once).
std::vector<float> noiseBursts(int rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Interleaved stereo: two samples a frame, and the loop writes the same value to both.
    std::vector<float> out(frames * 2);
    unsigned noise = 2024;
    for (std::size_t i = 0; i < frames; ++i) {
        // A linear congruential generator with a fixed start gives the same noise on every run and
        // platform. It relies on unsigned overflow wrapping, so the type must stay unsigned.
        noise = noise * 1103515245u + 12345u;
        // Sixteen of the middle bits become a sample from -1 to just under 1: 0 gives -1, 32768
        // gives 0 and 65535 gives 0.99997.
        const double n = static_cast<double>((noise >> 9) & 0xFFFF) / 32768.0 - 1.0;
        // The period is 3 s, loud in its first half. The 9 s the test below asks for hold three
        // bursts, at 0, 3 and 6 s.
        const bool loud = std::fmod(static_cast<double>(i) / rate, 3.0) < 1.5;
        out[2 * i] = out[2 * i + 1] = static_cast<float>(n * (loud ? 0.8 : 0.01));
    }
    return out;
}

// The most bits of a video stream whose presentation times lie within any
// two seconds, from the packets as ffprobe lists them.
double busiestTwoSeconds(const std::string& file) {
    RunResult r =
        runShell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of csv=p=0 " + quote(file));
    // Time comes first in the pair so that the plain sort below orders by it.
    std::vector<std::pair<double, double>> packets;  // time, bits
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        double time = 0;
        long bytes = 0;
        // A line that does not hold both numbers, such as one with N/A for its time, is left out
        // of the sums.
        if (std::sscanf(line.c_str(), "%lf,%ld", &time, &bytes) == 2) packets.push_back({time, 8.0 * bytes});
    }
    // Packets are listed in decoding order, and with B-frames their presentation times go back and
    // forth. The window below stops at the first packet that is too late, so it needs them in
    // order of time.
    std::sort(packets.begin(), packets.end());
    double most = 0;
    // It is enough to start a window at each packet: one that starts in a gap can slide forward to
    // the next packet without losing any bits.
    for (std::size_t first = 0, last = 0; first < packets.size(); ++first) {
        double sum = 0;
        // The window is half open, so a packet exactly 2 s after the first is outside: at 30 fps
        // it holds 60 frames, not 61. The small margin keeps rounding of the times from letting
        // that packet in.
        for (last = first; last < packets.size() && packets[last].first < packets[first].first + 2.0 - 1e-6; ++last) {
            sum += packets[last].second;
        }
        most = std::max(most, sum);
    }
    return most;
}

// --bitrate R: no 2 s of video holds more than 2R bits, for every encoder,
// and for the upload preset's rate; what the encoder was told is read back
// from the stream where it writes its settings.
TEST_F(Cli, BitrateHoldsOverAnyTwoSeconds) {
    const std::string track = folder.file("bursts.wav");
    writeWav(track, 44100, 2, noiseBursts(44100, 9.0));
    struct Case {
        const char* file;
        std::vector<std::string> args;
        double rate;           // bits a second
        const char* settings;  // what the encoder wrote of its own settings
    };
    // For x264 and x265 the promise follows from the numbers they are given: a buffer of 200 kbit
    // drained at 900 kbit/s lets at most 2 * 900 + 200 = 2000 kbit through in 2 s, which is twice
    // the 1 Mbit/s asked for. The rows with empty settings are judged by the packets alone.
    const std::vector<Case> cases = {
        {"h264.mp4", {"--bitrate", "1M"}, 1e6, " vbv_maxrate=900 vbv_bufsize=200 "},
        {"h265.mp4", {"--codec", "h265", "--bitrate", "1M"}, 1e6, " vbv-maxrate=900 vbv-bufsize=200 "},
        {"vp9.webm", {"--bitrate", "1M"}, 1e6, ""},
        {"av1.mp4", {"--codec", "av1", "--bitrate", "1M"}, 1e6, ""},
        // The site's table: 1 Mbit/s at 640x360 and 30 fps, in GOPs of 15.
        {"youtube.mp4", {"--for", "youtube"}, 1e6, " vbv_maxrate=900 vbv_bufsize=200 "},
    };
    for (const Case& c : cases) {
        const std::string out = folder.file(c.file);
        std::vector<std::string> args = {"render", track, "-o",     out, "--size",   "640x360",
                                         "--fps",  "30",  "--seed", "3", "--plugin", SKELMIR_PLUGIN};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runSkelmir(args);
        ASSERT_EQ(r.exitCode, 0) << argsText(args) << "\n" << r.output;
        // The program has its own warning for a cap it could not hold, and it must not appear for
        // rates that can be met.
        EXPECT_FALSE(contains(r.output, "above the cap")) << c.file << ": " << r.output;
        // Halved to bits a second, so that it compares directly with the rate. The bound leaves 5
        // percent over it: 1.05 Mbit/s for a rate of 1 Mbit/s.
        const double busiest = busiestTwoSeconds(out) / 2;
        EXPECT_LE(busiest, c.rate * 1.05) << c.file << ": the busiest 2 s came to " << busiest << " bit/s";
        // Not met by spending next to nothing: the noise needs far more.
        EXPECT_GE(busiest, c.rate * 0.4) << c.file << ": the busiest 2 s came to " << busiest << " bit/s";
        // The whole file is searched instead of calling x264Settings, since that finds x264's text
        // only and the H.265 row has x265's.
        if (*c.settings) {
            const std::string bytes = readAll(out);
            EXPECT_TRUE(contains(bytes, c.settings)) << c.file << " does not hold" << c.settings;
        }
    }
    // Below what the encoder can reach at its coarsest, the cap cannot hold,
    // and the user is told so rather than left with the promise.
    const std::string coarse = folder.file("coarse.webm");
    // The same noise at a twentieth of the rate. Missing the cap is not a failure: the file is
    // written, the exit code is 0 and the warning names the file, the cap and the encoder.
    RunResult r = runSkelmir({"render", track, "-o", coarse, "--bitrate", "50k", "--size", "640x360", "--fps", "30",
                              "--duration", "3", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "warning: " + coarse + ": the video's busiest 2 s came to ")) << r.output;
    EXPECT_TRUE(contains(r.output, "above the cap of 50 kbit/s (libvpx-vp9 could not go lower here")) << r.output;

    // --crf is the encoder's own, uncapped.
    const std::string crf = folder.file("crf.mp4");
    r = runSkelmir(
        {"render", wav, "-o", crf, "--crf", "35", "--size", "320x240", "--fps", "30", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // x264 prints its CRF with one decimal. It lists the vbv settings only when a cap is set, so
    // the absence of vbv_maxrate below shows that none was.
    EXPECT_TRUE(contains(x264Settings(crf), " crf=35.0 ")) << x264Settings(crf);
    EXPECT_FALSE(contains(x264Settings(crf), "vbv_maxrate")) << x264Settings(crf);
}

// Every codec in every container that takes it, at a tiny size: the slow
// encoders (H.265, AV1) are slow per pixel.
TEST_F(Cli, EveryContainerTakesItsCodecs) {
    struct Case {
        const char* file;
        const char* codec;  // --codec; empty: the container's default
        const char* video;  // ffprobe's codec_name
        const char* audio;
    };
    for (const Case& c : {Case{"h264.mp4", "", "h264", "aac"}, Case{"h265.mp4", "h265", "hevc", "aac"},
                          Case{"av1.mp4", "av1", "av1", "aac"}, Case{"vp9.webm", "", "vp9", "opus"},
                          Case{"av1.webm", "av1", "av1", "opus"}, Case{"prores.mov", "", "prores", "pcm_s16le"}}) {
        const std::string out = folder.file(c.file);
        std::vector<std::string> args = {"render", wav,  "-o",         out,   "--size",   "64x64",
                                         "--fps",  "10", "--duration", "0.5", "--plugin", SKELMIR_PLUGIN};
        // Without --codec the container's default is under test: h264 for .mp4, vp9 for .webm and
        // prores for .mov.
        if (*c.codec) args.insert(args.end(), {"--codec", c.codec});
        RunResult r = runSkelmir(args);
        ASSERT_EQ(r.exitCode, 0) << c.file << "\n" << r.output;
        EXPECT_EQ(probe(out, "v:0", "codec_name"), c.video) << c.file;
        // 0.5 s at 10 fps. nb_read_frames is ffprobe's count of the frames it read, so it does not
        // rest on what the container's header claims.
        EXPECT_EQ(probe(out, "v:0", "nb_read_frames"), "5") << c.file;
        EXPECT_EQ(probe(out, "a:0", "codec_name"), c.audio) << c.file;
        EXPECT_EQ(probe(out, "a:0", "sample_rate"), "48000") << c.file;
    }
}

// The rate depends on the size of the picture and on whether the frame rate is a high one. The
// cases sit at the edges where the choice changes.
TEST(UploadBitrate, FollowsTheSitesTable) {
    using skelmir::host::uploadBitrate;
    struct Case {
        int width, height, fps;
        std::int64_t bits;
    };
    // At 1080p, 24 fps takes the lower rate, and 48 fps takes the same 12 Mbit/s as 60. Turning
    // the frame upright changes nothing: 1080x1920 and 1920x1080 share a row. A single pixel more,
    // 1921x1080, moves up to the next row, 24 Mbit/s at 60 fps, and above 2160p the rate stays at
    // 68 Mbit/s.
    for (const Case& c :
         {Case{640, 360, 30, 1'000'000}, Case{1280, 720, 30, 5'000'000}, Case{1280, 720, 60, 7'500'000},
          Case{1920, 1080, 24, 8'000'000}, Case{1920, 1080, 48, 12'000'000}, Case{1080, 1920, 60, 12'000'000},
          Case{1921, 1080, 60, 24'000'000}, Case{3840, 2160, 30, 45'000'000}, Case{3840, 2160, 60, 68'000'000},
          Case{7680, 4320, 60, 68'000'000}}) {
        EXPECT_EQ(uploadBitrate(c.width, c.height, c.fps), c.bits) << c.width << "x" << c.height << "@" << c.fps;
    }
}

}  // namespace

namespace {

// Frame `index` of a .y4m file: its yuv420p bytes.
std::string y4mFrame(const std::string& file, int width, int height, int index) {
    const std::string bytes = readAll(file);
    // The stream header is one line of text, and the frames start right after its newline.
    const std::size_t start = bytes.find('\n') + 1;
    // Each frame is the six bytes "FRAME\n" and then the planes, 3/2 bytes a pixel. At 480x270
    // that is 6 + 194400 = 194406 bytes from one frame to the next. This holds while the frame
    // lines carry no parameters and both sides are even.
    const std::size_t frame = 6 + static_cast<std::size_t>(width) * height * 3 / 2;
    // A frame past the end gives an empty string, which then fails the caller's comparison with a
    // full frame.
    if (start + (index + 1) * frame > bytes.size()) return "";
    return bytes.substr(start + index * frame + 6, frame - 6);
}

TEST_F(Cli, TheSameSeedGivesTheSameFrames) {
    // These are the whole files, not hashes. The count so far also numbers the files, so the two
    // renders with seed 7 do not share a name.
    std::vector<std::string> digests;
    for (const char* seed : {"7", "7", "8"}) {
        const std::string y4m = folder.file(std::string("seed") + std::to_string(digests.size()) + ".y4m");
        RunResult r = runSkelmir(
            {"render", wav, "-o", y4m, "--seed", seed, "--size", "160x90", "--fps", "30", "--plugin", SKELMIR_PLUGIN});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        digests.push_back(readAll(y4m));
        // Two empty or cut files would compare as equal, so a minimum is asked for first: 864000
        // bytes, the size of 40 frames of 160x90 at 21600 bytes each.
        ASSERT_GT(digests.back().size(), 60u * 160 * 90);
    }
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not two whole videos.
    EXPECT_TRUE(digests[0] == digests[1]) << "two renders with --seed 7 differ";
    EXPECT_FALSE(digests[0] == digests[2]) << "--seed 7 and --seed 8 gave the same frames";
    // The seed is an unsigned 32-bit number, so its top is 2^32 - 1. No plug-in is named here, and
    // the answer must still be the usage error for the seed.
    RunResult r = runSkelmir({"render", wav, "-o", folder.file("x.y4m"), "--seed", "-1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.output, "--seed: must be 0 to 4294967295")) << r.output;
}

// The plug-in draws at --draw-size; the output is that drawing taken to
// yuv420p and its planes scaled by the upscaler, and nothing else.
TEST_F(Cli, DrawSizeOutputIsTheSmallDrawingScaled) {
    const std::string settings = testModeSettings(folder);
    // The slash at the end asks for a folder of numbered PNG files instead of one file.
    const std::string frames = folder.file("small") + "/";
    const std::string y4m = folder.file("big.y4m");
    // Both renders get the same rate, length and settings, so the frames they draw can differ in
    // nothing but the scaling.
    const std::vector<std::string> common = {"--fps",      "10",     "--duration", "0.3",
                                             "--settings", settings, "--plugin",   SKELMIR_PLUGIN};
    std::vector<std::string> small = {"render", wav, "-o", frames, "--size", "160x90"};
    std::vector<std::string> big = {"render", wav, "-o", y4m, "--size", "480x270", "--draw-size", "160x90"};
    small.insert(small.end(), common.begin(), common.end());
    big.insert(big.end(), common.begin(), common.end());
    RunResult r = runSkelmir(small);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = runSkelmir(big);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(probe(y4m, "v:0", "width"), "480");
    using namespace skelmir::host;
    // Chroma planes have half the width and height in yuv420p, so they go from 80x45 to 240x135,
    // three times each way like the luma. One scaler serves both of them.
    PlaneScaler luma(160, 90, 480, 270, 1), chroma(80, 45, 240, 135, 1);
    for (int n = 0; n < 3; ++n) {
        int w = 0, h = 0;
        char name[32];
        // The PNG files are numbered from 1 and the frames of the .y4m from 0.
        std::snprintf(name, sizeof name, "frame-%06d.png", n + 1);
        const auto pixels = readPng(frames + name, w, h);
        ASSERT_EQ(w, 160);
        std::vector<std::uint8_t> drawn(yuv420FrameBytes(160, 90));
        // The expected frame is built in the order the program must keep: first to yuv420p at the
        // small size, then each plane scaled. Scaling the RGB picture first would give other
        // bytes, and the comparison below is exact.
        convertToYuv420(pixels.data(), 160, 90, 0, 90, drawn.data());
        std::string want(480 * 270 * 3 / 2, '\0');
        auto* out = reinterpret_cast<std::uint8_t*>(want.data());
        luma.scale(drawn.data(), 160, out, 480);
        // The planes lie one after another, Y, U and V, each chroma plane a quarter of the luma.
        // At 160x90 U starts at 14400 and V at 14400 * 5 / 4 = 18000; at 480x270 they start at
        // 129600 and 162000.
        chroma.scale(drawn.data() + 160 * 90, 80, out + 480 * 270, 240);
        chroma.scale(drawn.data() + 160 * 90 * 5 / 4, 80, out + 480 * 270 * 5 / 4, 240);
        EXPECT_TRUE(y4mFrame(y4m, 480, 270, n) == want) << "frame " << n;
    }
    // The scaling is a soft one: close to ffmpeg's own Gaussian of the same
    // picture (it scales the picture before converting it), far from its
    // nearest neighbour.
    auto meanLumaError = [&](const std::string& flags) {
        const std::string theirs = folder.file("theirs-" + flags + ".yuv");
        const RunResult scaled = runShell(
            "ffmpeg -v error -y -i " + quote(frames + "frame-000001.png") + " -vf scale=480:270:flags=" + flags +
            ":out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p -f rawvideo " + quote(theirs));
        EXPECT_EQ(scaled.exitCode, 0) << scaled.output;
        const std::string ours = y4mFrame(y4m, 480, 270, 0), other = readAll(theirs);
        EXPECT_EQ(ours.size(), other.size());
        double error = 0;
        // The Y plane comes first in both buffers, so the first 480 * 270 bytes are all luma.
        for (std::size_t i = 0; i < 480 * 270 && i < other.size(); ++i) {
            error += std::abs(static_cast<int>(static_cast<unsigned char>(ours[i])) -
                              static_cast<int>(static_cast<unsigned char>(other[i])));
        }
        return error / (480 * 270);
    };
    // Two bounds together: the difference from the Gaussian must be small in itself, under 1.5
    // levels, and also less than half of that from the nearest neighbour. The second rules out a
    // picture so plain that every filter would come close.
    const double gauss = meanLumaError("gauss"), nearest = meanLumaError("neighbor");
    EXPECT_LT(gauss, 1.5);
    EXPECT_LT(gauss * 2, nearest);
    // 160x90 has the output's shape, since 480 / 160 and 270 / 90 are both 3. A square drawing
    // would have to be stretched, so it is refused.
    r = runSkelmir({"render", wav, "-o", y4m, "--size", "480x270", "--draw-size", "160x160"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.output, "--draw-size 160x160 and the output's 480x270 have different shapes")) << r.output;
}

}  // namespace

namespace {

// The zeros remain when ffmpeg prints no summary. They fail the checks below, as 0 is near none of
// the targets and above the -1 dBTP limit.
struct Measured {
    double integrated = 0, truePeak = 0;
};

// FFmpeg's ebur128 filter on a file's sound: integrated loudness (LUFS) and
// true peak (dBTP).
Measured ebur128(const std::string& file) {
    // ffmpeg writes the results to stderr, hence the redirection before the pipe. While running,
    // the filter also logs lines that hold "I:"; sed drops everything before the summary so that
    // the final figure is the one read.
    RunResult r = runShell("ffmpeg -hide_banner -nostats -i " + quote(file) +
                           " -map 0:a -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary/,$p'");
    Measured m;
    std::istringstream lines(r.output);
    std::string line;
    // The figure is on a line of its own below the "True peak" heading, so the heading has to be
    // seen before a "Peak:" line counts.
    bool inTruePeak = false;
    while (std::getline(lines, line)) {
        if (contains(line, "True peak")) inTruePeak = true;
        if (contains(line, "I:")) m.integrated = std::atof(line.substr(line.find("I:") + 2).c_str());
        if (inTruePeak && contains(line, "Peak:")) m.truePeak = std::atof(line.substr(line.find("Peak:") + 5).c_str());
    }
    return m;
}

TEST_F(Cli, LoudnessIsNormalisedAndThePictureFollowsTheOriginal) {
    // A quiet beat (about -25 LUFS, peaks -13 dBTP) and the full one (about
    // -13 LUFS, peaks near full scale).
    const std::string quiet = folder.file("quiet6.wav"), track = folder.file("beat6.wav");
    auto samples = beatLoop(44100, 6.0);
    writeWav(track, 44100, 2, samples);
    // A gain of 0.25 is about -12 dB, which takes the loudness from -13 to -25 LUFS and lowers the
    // peaks by as much.
    for (float& s : samples) s *= 0.25f;
    writeWav(quiet, 44100, 2, samples);
    struct Case {
        // A reference, not a copy: the two paths above must outlive the table, and they do.
        const std::string& input;
        const char* file;
        double target;
        bool reachable;  // with a plain gain under the peak ceiling
    };
    // Raising the quiet beat from -25 to -14 takes 11 dB and brings its peaks from -13 to about -2
    // dBTP, still under the ceiling. Raising the full one from -13 to -10 takes 3 dB that its
    // peaks have no room for, so a plain gain cannot get there.
    for (const Case& c : {Case{quiet, "up.mp4", -16.0, true}, Case{track, "down.mp4", -23.0, true},
                          Case{quiet, "up.mov", -14.0, true}, Case{track, "limited.mov", -10.0, false}}) {
        const std::string out = folder.file(c.file);
        RunResult r = runSkelmir({"render", c.input, "-o", out, "--loudness", std::to_string(c.target), "--size",
                                  "64x36", "--fps", "10", "--seed", "3", "--plugin", SKELMIR_PLUGIN});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(contains(r.output, "loudness of " + skelmir::host::baseName(c.input) + ": ")) << r.output;
        EXPECT_TRUE(contains(r.output, "loudness after: ")) << r.output;
        const Measured m = ebur128(out);
        // Half a loudness unit either way counts as having met the target. For the unreachable
        // case near may be true or false; what is tested is that the warning agrees with it.
        const bool near = std::abs(m.integrated - c.target) <= 0.5;
        if (c.reachable) {
            EXPECT_TRUE(near) << c.file << ": " << m.integrated << " LUFS\n" << r.output;
        }
        // Where the peaks keep it from the target, it says so.
        EXPECT_EQ(!near, contains(r.output, "warning: " + out + " reached")) << c.file << "\n" << r.output;
        // Uncompressed sound shows the peaks as they were made.
        if (contains(c.file, ".mov")) {
            EXPECT_LE(m.truePeak, -1.0) << c.file;
        }
    }
    // The same picture as without --loudness: the analysis hears the track.
    const std::string plain = folder.file("plain.mov");
    RunResult r = runSkelmir(
        {"render", track, "-o", plain, "--size", "64x36", "--fps", "10", "--seed", "3", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // A hash of the decoded frames, not of the file: the sound in the two files differs, so the
    // files do too.
    auto videoDigest = [](const std::string& file) {
        return runShell("ffmpeg -v error -i " + quote(file) + " -map 0:v -f md5 -").output;
    };
    // Both renders use the same track, size, frame rate and seed, and differ in --loudness alone.
    // If the analysis heard the changed sound, the picture would change with it.
    EXPECT_EQ(videoDigest(plain), videoDigest(folder.file("limited.mov")));
    // --quiet drops the loudness lines from the output, and the render still succeeds.
    r = runSkelmir({"render", track, "-o", folder.file("quiet.mp4"), "--loudness", "-14", "--quiet", "--size", "64x36",
                    "--fps", "10", "--plugin", SKELMIR_PLUGIN});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(contains(r.output, "loudness")) << r.output;
    r = runSkelmir({"render", track, "-o", folder.file("x.y4m"), "--loudness", "-14"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.output, "--loudness does not go with .y4m")) << r.output;
}

// EBU R128 measures blocks of 400 ms: a shorter stretch is said to be too
// short (it was called silent), a longer one is measured.
TEST_F(Cli, LoudnessOfAStretchTooShortToMeasureIsSaidSo) {
    struct Case {
        double seconds;                      // of the tone at -18 dBFS
        std::vector<std::string> options;
        bool measured;
    };
    // The second tone is long enough by itself, but --duration cuts it to 0.2 s, so it shows that
    // what counts is the stretch rendered, not the length of the file. The third is above 400 ms
    // and is measured.
    for (const Case& c : {Case{0.2, {}, false}, Case{0.5, {"--duration", "0.2"}, false}, Case{0.5, {}, true}}) {
        const std::string tone = folder.file("tone.wav"), out = folder.file("tone.mp4");
        // An amplitude of 0.126 is 20 * log10(0.126), about -18 dBFS.
        writeWav(tone, 44100, 2, stereoSines(44100, c.seconds, 1000, 1000, 0.126));
        std::vector<std::string> args = {"render", tone, "-o", out, "--loudness", "-14", "--size", "32x32",
                                         "--plugin", SKELMIR_PLUGIN};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runSkelmir(args);
        const std::string shown = std::to_string(c.seconds) + " s " + argsText(c.options);
        EXPECT_EQ(r.exitCode, 0) << shown << "\n" << r.output;
        EXPECT_FALSE(contains(r.output, "silent")) << shown << "\n" << r.output;
        // Compared with !c.measured, so the message must appear for the short stretches and must
        // be absent for the long one.
        EXPECT_EQ(contains(r.output, "tone.wav: 0.200 s is too short to measure its loudness (EBU R128 needs at least "
                                     "400 ms); its loudness is left as it is"),
                  !c.measured)
            << shown << "\n" << r.output;
        // The minus sign at the end starts a negative number, so the text matches only where a
        // measurement was printed.
        EXPECT_EQ(contains(r.output, "loudness of tone.wav: -"), c.measured) << shown << "\n" << r.output;
        // Too short to measure is not an error: the exit code is 0 and the video is there.
        EXPECT_GT(fileSize(out), 0) << shown;
    }
}

}  // namespace

namespace {

// Frame `index` of a video as 0xAARRGGBB pixels, decoded by ffmpeg (with
// `decoder` when given, e.g. libvpx-vp9 for VP9's alpha).
std::vector<std::uint32_t> rgbaFrame(const std::string& video, int index, const TempDir& folder,
                                     const std::string& decoder = "") {
    // Each call writes over the same scratch file, which -y allows. The pixels are copied out
    // before returning, so earlier results stay valid.
    const std::string raw = folder.file("frame.rgba");
    // The comma inside eq() is escaped because ffmpeg would otherwise take it as the start of the
    // next filter.
    RunResult r = runShell("ffmpeg -v error -y " + (decoder.empty() ? "" : "-c:v " + decoder + " ") + "-i " +
                           quote(video) + " -vf 'select=eq(n\\," + std::to_string(index) +
                           ")' -frames:v 1 -f rawvideo -pix_fmt bgra " + quote(raw));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string bytes = readAll(raw);
    std::vector<std::uint32_t> out(bytes.size() / 4);
    // The bytes come as blue, green, red, alpha, and read as a little-endian word they make
    // 0xAARRGGBB: 90 60 30 FF becomes 0xFF306090.
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// The shift picks the channel of an 0xAARRGGBB pixel: 24 for alpha, 16 for red, 8 for green and 0
// for blue. The result is an int, so that differences may be negative.
int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

TEST_F(Cli, BackgroundShowsInSilenceAndTheTitleIsLitClearOfTheButtons) {
    const std::string silence = folder.file("silence.wav");
    writeWav(silence, 44100, 2, std::vector<float>(44100 * 2 * 2, 0.0f));
    const std::string background = folder.file("bg.png");
    // One flat colour, so it does not matter how the 4:3 image is fitted to the 16:9 frame: every
    // spot should show it.
    std::vector<std::uint32_t> colour(40 * 30, 0x306090);
    skelmir::host::writePng(background, colour.data(), 40, 30, 40);
    const std::string mp4 = folder.file("bg.mp4");
    RunResult r = runSkelmir({"render", silence, "-o", mp4, "--background", background, "--size", "160x90", "--fps",
                              "10", "--duration", "1", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto frame = rgbaFrame(mp4, 5, folder);
    ASSERT_EQ(frame.size(), 160u * 90);
    // The first pixel, one on the left edge (3680 is 23 * 160, so row 23) and the last. The
    // tolerance of 8 is for the conversion to yuv420p and the lossy encoding.
    for (std::size_t i : {0u, 80u * 45u + 80u, 160u * 90u - 1u}) {
        EXPECT_NEAR(channel(frame[i], 16), 0x30, 8) << i;
        EXPECT_NEAR(channel(frame[i], 8), 0x60, 8) << i;
        EXPECT_NEAR(channel(frame[i], 0), 0x90, 8) << i;
    }
    // A vertical frame: the title near the top left, nothing down the right
    // fifth (the sites' buttons) or in the bottom quarter (their captions).
    const std::string png = folder.file("title.png");
    r = runSkelmir({"render", silence, "-o", png, "--title", "SKELMIR", "--subtitle", "arc", "--size", "360x640",
                    "--at", "1", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int w = 0, h = 0;
    const auto pixels = skelmir::host::readPng(png, w, h);
    int litInTitle = 0, litElsewhere = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool lit = channel(pixels[y * w + x], 8) > 128;
            // At 360x640 this box is columns 18 to 287 and rows 83 to 191. It ends where the right
            // fifth begins and well above the bottom quarter, so nothing lit outside it means both
            // are clear.
            const bool inTitle = x >= w * 5 / 100 && x < w * 80 / 100 && y >= h * 13 / 100 && y < h * 30 / 100;
            (inTitle ? litInTitle : litElsewhere) += lit;
        }
    }
    EXPECT_GT(litInTitle, 500);
    EXPECT_EQ(litElsewhere, 0);
    // A background that is missing or is no image gives exit code 1, not 2: the command line is in
    // order and the failure comes from the file.
    r = runSkelmir({"render", silence, "-o", png, "--background", folder.file("none.jpg"), "--plugin", SKELMIR_PLUGIN});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "background " + folder.file("none.jpg") + ": No such file")) << r.output;
    r = runSkelmir({"render", silence, "-o", png, "--background", silence, "--plugin", SKELMIR_PLUGIN});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "background " + silence + ": not a PNG or JPEG image")) << r.output;
}

// A valid PNG of 20000x20000 pixels, black, one bit a pixel: 50 KB.
void writeHugePng(const std::string& path) {
    const std::uint32_t side = 20000;
    // A PNG chunk is the length, the type, the data and a CRC. The length counts the data alone,
    // while the CRC covers the type and the data, so they are joined before it is taken.
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        auto be32 = [&](std::uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
        };
        be32(static_cast<std::uint32_t>(data.size()));
        const std::string body = type + data;
        out += body;
        be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    for (std::uint32_t v : {side, side}) {
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(v >> shift));
    }
    // The length is given because the text holds NUL bytes, at which a plain literal would end.
    // After the bit depth, the zeros stand for grey, the standard compression and filtering, and
    // no interlacing.
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey
    // Each row has a filter byte and then 20000 / 8 = 2500 bytes of pixels. Over 20000 rows that
    // is about 50 MB of zeros, which deflate packs to roughly a thousandth.
    const std::string row(1 + side / 8, '\0');
    std::string raw;
    for (std::uint32_t y = 0; y < side; ++y) raw += row;
    // size is the room on the way in and the packed length on the way out, so the string is cut to
    // it before it goes into the chunk.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary) << png;
}

// Backgrounds past the size limit are refused with the limit, before they
// are decoded (they were "the image could not be decoded"); an animated
// PNG gives its first frame (it was "not a PNG or JPEG image").
TEST_F(Cli, BackgroundsTooLargeAreRefusedAndAnimatedOnesGiveTheirFirstFrame) {
    const std::string huge = folder.file("huge.png"), jpeg = folder.file("huge.jpg"), anim = folder.file("anim.png");
    const std::string first = folder.file("first.png"), gif = folder.file("g.gif");
    writeHugePng(huge);
    // The commands are chained, so one exit code answers for all four files. The still that is
    // compared at the end is taken from the animation itself.
    ASSERT_EQ(runShell("ffmpeg -v error -f lavfi -i testsrc=s=48x32:d=1:r=10 -plays 0 -f apng " + quote(anim) +
                       " && ffmpeg -v error -i " + quote(anim) + " -frames:v 1 " + quote(first) +
                       " && ffmpeg -v error -f lavfi -i testsrc=s=48x32 -frames:v 1 " + quote(gif) +
                       " && ffmpeg -v error -f lavfi -i testsrc=s=48x32 -frames:v 1 " + quote(jpeg))
                  .exitCode,
              0);
    // The JPEG's frame header says 20000x20000.
    std::string bytes = readAll(jpeg);
    // FF C0 starts a baseline JPEG's frame header. Two bytes of marker, two of length and one of
    // precision come before the height and width, hence the offset of 5. 0x4E20 is 20000. The
    // image data is still that of 48x32, so the size can be known from the header alone.
    const std::size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    bytes.replace(sof + 5, 4, "\x4E\x20\x4E\x20");
    std::ofstream(jpeg, std::ios::binary) << bytes;
    struct Case {
        std::string background;
        int exitCode;
        std::string message;
    };
    // 20000 * 20000 is 400 million pixels, the 400 megapixels of the message.
    const std::string tooLarge =
        ": 20000x20000 is too large (400 megapixels); a background may have at most 64 megapixels";
    // The animation must stay last: all cases render to the same PNG, and the comparison after the
    // loop takes what is there as the animation's picture.
    const std::vector<Case> cases = {
        {huge, 1, "background " + huge + tooLarge},
        {jpeg, 1, "background " + jpeg + tooLarge},
        {gif, 1, "background " + gif + ": not a PNG or JPEG image (it is gif)"},
        {anim, 0, "background " + anim + " is animated: its first frame is used"},
    };
    const std::string png = folder.file("x.png");
    // The fixed seed makes two renders over the same background equal byte for byte, which the
    // last comparison relies on.
    auto render = [&](const std::string& background) {
        return runSkelmir({"render", wav, "-o", png, "--background", background, "--size", "64x36", "--seed", "1",
                           "--plugin", SKELMIR_PLUGIN});
    };
    for (const Case& c : cases) {
        const RunResult r = render(c.background);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.background << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << "wanted: " << c.message << "\ngot: " << r.output;
        // FFmpeg's log lines name their source with an address, as in "[png @ 0x...]". Finding
        // that mark would mean its own messages reached the user.
        EXPECT_FALSE(contains(r.output, "@ 0x")) << "FFmpeg's own words:\n" << r.output;
    }
    // Read before the next render, which writes over the file.
    const std::string fromAnimation = readAll(png);
    ASSERT_EQ(render(first).exitCode, 0);
    EXPECT_EQ(readAll(png), fromAnimation) << "not the animation's first frame";
}

// Runs of lit rows (or columns) in a picture: how many bands of text.
int runsOf(const std::vector<bool>& lit) {
    int runs = 0;
    // A run is counted where it starts, at a lit entry with an unlit one or nothing before it: {0,
    // 1, 1, 0, 1} gives 2. An empty list gives 0.
    for (std::size_t i = 0; i < lit.size(); ++i) runs += lit[i] && (i == 0 || !lit[i - 1]);
    return runs;
}

// Titles over silence (the plug-in draws nothing), as users write them:
// long ones stay inside the title's area, on two lines and smaller, cut
// with a warning when they cannot fit; Arabic is joined and set from the
// right; a newline breaks the line; what the font lacks is named; other
// control characters are refused.
TEST_F(Cli, TitlesAreWrittenAsTextIsAndStayInTheirArea) {
    const std::string silence = folder.file("silence.wav");
    writeWav(silence, 44100, 2, std::vector<float>(44100 * 2, 0.0f));
    const std::string words = "Skelmir plays a long night of music ";
    // Repeats the text and cuts it to the exact length, in the middle of a word if need be: 150
    // characters are four times the 36 of the phrase and six more. The text must not be empty, or
    // the loop would not end.
    auto repeated = [](const std::string& word, std::size_t length) {
        std::string out;
        while (out.size() < length) out += word;
        return out.substr(0, length);
    };
    // What is lit of a frame, inside and outside the area, by row and
    // by column.
    struct Lit {
        int inside = 0, outside = 0;
        std::vector<bool> rows, columns;
        // -1 until something lit is found; then the leftmost lit column.
        int firstColumn = -1;
    };
    struct Case {
        const char* name;
        std::string title;
        int width, height;
        int exitCode;
        std::string message;  // empty: none looked for
        // Empty for a title that is refused, as there is no picture to look at.
        std::function<void(const Lit&, const skelmir::host::TitleArea&)> check;
    };
    // What holds for all the titles that are drawn. The checks of single cases call it first and
    // then add their own.
    const auto inArea = [](const Lit& lit, const skelmir::host::TitleArea&) {
        EXPECT_GT(lit.inside, 200);
        EXPECT_EQ(lit.outside, 0) << "lit outside the title's area";
    };
    const std::vector<Case> cases = {
        {"150 characters at 640x360", repeated(words, 150), 640, 360, 0, "",
         [&](const Lit& lit, const skelmir::host::TitleArea& area) {
             inArea(lit, area);
             // Two bands of lit rows with an unlit gap between them mean two lines.
             EXPECT_EQ(runsOf(lit.rows), 2) << "not on two lines";
         }},
        {"200 characters at 1080x1920", repeated(words, 200), 1080, 1920, 0,
         "warning: --title does not fit a 1080x1920 frame, even at 32 pixels on 2 lines: it is cut", inArea},
        {"Arabic", "\u0628\u064a\u062a", 1280, 720, 0, "",
         [&](const Lit& lit, const skelmir::host::TitleArea& area) {
             inArea(lit, area);
             // The columns are taken over the full height of the word. Letters in their separate
             // forms would leave unlit columns between them; joined ones give a single run.
             EXPECT_EQ(runsOf(lit.columns), 1) << "its letters are not joined";
             // The word is short, so text set from the left would start in the left half of the
             // area.
             EXPECT_GT(lit.firstColumn, area.left + area.maxWidth / 2) << "not set from the right";
         }},
        {"a newline", "One\nTwo", 640, 360, 0, "",
         [&](const Lit& lit, const skelmir::host::TitleArea& area) {
             inArea(lit, area);
             EXPECT_EQ(runsOf(lit.rows), 2) << "not on two lines";
         }},
        {"an emoji the font lacks", "Skelmir \U0001FAE0", 640, 360, 0,
         "warning: --title: the title font (DejaVu Sans Bold) has no glyph for U+1FAE0", inArea},
        {"a tab", "Skelmir\tArc", 640, 360, 2, "--title holds a tab (U+0009), which cannot be drawn", nullptr},
    };
    const std::string png = folder.file("title.png");
    for (const Case& c : cases) {
        // Without this, a render that wrote nothing would leave the last case's picture to be
        // checked in its place.
        runShell("rm -f " + quote(png));
        const RunResult r = runSkelmir({"render", silence, "-o", png, "--title", c.title, "--size",
                                        std::to_string(c.width) + "x" + std::to_string(c.height), "--plugin",
                                        SKELMIR_PLUGIN});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(r.output, c.message)) << c.name << "\n" << r.output;
        }
        if (!c.check) continue;
        int w = 0, h = 0;
        const auto pixels = skelmir::host::readPng(png, w, h);
        ASSERT_EQ(w, c.width) << c.name;
        // The area comes from the host's own function, so the test follows it when the layout
        // changes and checks that the drawing respects it.
        const skelmir::host::TitleArea area = skelmir::host::titleArea(w, h);
        Lit lit;
        lit.rows.assign(static_cast<std::size_t>(h), false);
        lit.columns.assign(static_cast<std::size_t>(w), false);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // A lower threshold than the 128 of the test above, so that dimmer pixels at the
                // edges of letters also count as being outside the area.
                if (channel(pixels[static_cast<std::size_t>(y) * w + x], 8) <= 64) continue;
                const bool inside = x >= area.left && x < area.left + area.maxWidth && y >= area.top &&
                                    y < area.top + area.maxHeight;
                (inside ? lit.inside : lit.outside) += 1;
                lit.rows[static_cast<std::size_t>(y)] = lit.columns[static_cast<std::size_t>(x)] = true;
                if (lit.firstColumn < 0 || x < lit.firstColumn) lit.firstColumn = x;
            }
        }
        // The checks run inside lambdas that do not know their case. This puts its name on their
        // failures.
        SCOPED_TRACE(c.name);
        c.check(lit, area);
    }
}

// Transparent outputs: alpha from brightness, black fully transparent, and
// the picture over black is the opaque frame.
TEST_F(Cli, AlphaOutputsGiveBackTheFrameOverBlack) {
    // The same seed, size and rate for all the renders, so that they draw the same frames and can
    // be compared pixel by pixel.
    const std::vector<std::string> common = {"--size", "96x64",  "--fps", "10",       "--duration",
                                             "0.6",    "--seed", "5",     "--plugin", SKELMIR_PLUGIN};
    auto render = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"render", wav});
        args.insert(args.end(), common.begin(), common.end());
        RunResult r = runSkelmir(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    };
    const std::string opaque = folder.file("opaque") + "/", clear = folder.file("clear") + "/";
    render({"-o", opaque});
    render({"-o", clear, "--alpha"});
    const std::string webm = folder.file("clear.webm"), mov = folder.file("clear.mov");
    const std::string opaqueWebm = folder.file("opaque.webm");
    // Both .webm files get the same CRF, because the opaque one is the yardstick for the
    // transparent one below.
    render({"-o", webm, "--alpha", "--crf", "4"});
    render({"-o", opaqueWebm, "--crf", "4"});
    render({"-o", mov, "--alpha"});
    int w = 0, h = 0;
    // The sixth and last frame of 0.6 s at 10 fps. It is index 5 in the videos, which is what
    // compare asks for.
    const auto drawn = skelmir::host::readPng(opaque + "frame-000006.png", w, h);
    // readPng drops alpha: read the RGBA file through ffmpeg instead.
    const auto png = rgbaFrame(clear + "frame-000006.png", 0, folder);
    ASSERT_EQ(png.size(), drawn.size());
    int transparent = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const int a = channel(png[i], 24);
        // Alpha is the brightest channel, and the colours are divided by it. A drawn (100, 50, 0)
        // gets alpha 100 and is stored as (255, 128, 0); over black, 128 * 100 / 255 gives 50.2
        // back.
        ASSERT_EQ(a, std::max({channel(drawn[i], 16), channel(drawn[i], 8), channel(drawn[i], 0)})) << i;
        transparent += a == 0;
        for (int shift : {16, 8, 0}) {
            // Rounding a stored channel puts it off by up to 0.5, and multiplying by alpha / 255
            // cannot enlarge that, so 0.51 allows for rounding and nothing more.
            ASSERT_NEAR(channel(png[i], shift) * a / 255.0, channel(drawn[i], shift), 0.51) << i;
        }
    }
    // The frame must have both transparent pixels and others, or the checks above would have shown
    // little.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, static_cast<int>(drawn.size()));

    EXPECT_EQ(probe(mov, "v:0", "codec_name"), "prores");
    EXPECT_EQ(probe(mov, "v:0", "profile"), "4444");
    // The prefix alone is compared, as the pixel format's name goes on with the bit depth.
    EXPECT_EQ(probe(mov, "v:0", "pix_fmt").rfind("yuva444p", 0), 0u) << probe(mov, "v:0", "pix_fmt");
    EXPECT_EQ(probe(webm, "v:0", "codec_name"), "vp9");
    // VP9 in WebM keeps its alpha apart from the main picture, and this tag tells players that it
    // is there.
    RunResult tags =
        runShell("ffprobe -v error -show_entries stream_tags=alpha_mode -of default=nw=1:nk=1 " + quote(webm));
    EXPECT_TRUE(contains(tags.output, "1")) << tags.output;
    // Mean error of each channel against the drawn frame, over black for
    // the transparent ones; and whether black pixels have at most
    // `blackAlpha` (VP9 codes its alpha plane lossily too).
    auto compare = [&](const std::string& file, const std::string& decoder, int blackAlpha) {
        const auto frame = rgbaFrame(file, 5, folder, decoder);
        EXPECT_EQ(frame.size(), drawn.size()) << file;
        // A frame of the wrong size is not compared, since the loop would read past its end. The
        // huge error is there to fail the caller's limit.
        if (frame.size() != drawn.size()) return 1e9;
        double error = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const int a = channel(frame[i], 24);
            // readPng drops alpha, so a black pixel is plain 0 here.
            if (drawn[i] == 0) {
                EXPECT_LE(a, blackAlpha) << file << ": black pixel " << i << " is not transparent";
            }
            for (int shift : {16, 8, 0})
                error += std::abs(channel(frame[i], shift) * a / 255.0 - channel(drawn[i], shift));
        }
        return error / (3.0 * drawn.size());
    };
    // With a limit of 0, a black pixel must come back from ProRes with no alpha at all.
    EXPECT_LT(compare(mov, "", 0), 3.0);
    // As close as the same encoder comes without alpha.
    EXPECT_LT(compare(webm, "libvpx-vp9", 4), 1.3 * compare(opaqueWebm, "", 255) + 0.5);
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    // The bg.png of the last row is not made in this test, and the code wanted is still 2: the two
    // options are refused together before the image matters.
    for (const Bad& b :
         {Bad{{"-o", folder.file("x.mp4"), "--alpha"}, "--alpha does not go in .mp4"},
          Bad{{"-o", folder.file("x.y4m"), "--alpha"}, "--alpha does not go with .y4m"},
          Bad{{"-o", folder.file("x.webm"), "--alpha", "--codec", "av1"}, "--alpha does not go with --codec av1"},
          Bad{{"-o", mov, "--alpha", "--background", folder.file("bg.png")},
              "--alpha does not go with --background"}}) {
        std::vector<std::string> args = {"render", wav};
        args.insert(args.end(), b.args.begin(), b.args.end());
        RunResult r = runSkelmir(args);
        EXPECT_EQ(r.exitCode, 2) << argsText(args);
        EXPECT_TRUE(contains(r.output, b.message)) << argsText(args) << "\n" << r.output;
    }
}

}  // namespace
