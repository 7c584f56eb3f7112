/*
 * These functions only build text: a stream header, a protected file name and an argument list;
 * nothing is run or opened here. In the ffmpeg list, order carries meaning, because options apply
 * to the next file named. It therefore goes: picture options and pipe 0, sound options and pipe 3,
 * then encoder options and the target.
 */
#include "host/video/encoder_command.h"

#include <cstdio>

namespace skelmir::host {

namespace {

std::string seconds(double s) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

}  // namespace

// The rate is written as a ratio, "F60:1" for 60 fps; "Ip" means progressive and "A1:1" square
// pixels. The newline ends the header.
std::string y4mHeader(int width, int height, int fps) {
    // C420jpeg: chroma centred in each 2x2 block, as convertToYuv420 makes it.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(fps) +
           ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
}

std::string fileArgument(const std::string& path) { return "file:" + path; }

std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target, int sampleRate) {
    // What convertToYuv420 makes, said to the reader of the pipe and to the
    // encoder, so that nothing converts it again and players show it right.
    const std::vector<std::string> colour = {"-color_range",
                                             "tv",
                                             "-colorspace",
                                             "bt709",
                                             "-color_primaries",
                                             "bt709",
                                             "-color_trc",
                                             "bt709",
                                             "-chroma_sample_location",
                                             "center"};
    // Raw video carries no header, so pixel format, size and rate have to be given before its -i.
    // With -y an existing target is replaced without a question, which stdin, busy with frames,
    // could not answer.
    std::vector<std::string> cmd = {"ffmpeg",
                                    "-hide_banner",
                                    "-loglevel",
                                    "error",
                                    "-y",
                                    "-f",
                                    "rawvideo",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-s",
                                    std::to_string(output.width) + "x" + std::to_string(output.height),
                                    "-r",
                                    std::to_string(output.fps)};
    cmd.insert(cmd.end(), colour.begin(), colour.end());
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The floats cross the pipe as they lie in memory, so the format name follows the host's byte
    // order.
    const char* samples = "f32le";
#else
    const char* samples = "f32be";
#endif
    // The first "-ac 2" describes the raw sound coming in, the second sets the output's channels.
    // The maps take the picture from input 0 and the sound from input 1.
    cmd.insert(cmd.end(), {"-i", "pipe:0", "-f", samples, "-ar", std::to_string(sampleRate), "-ac", "2", "-i", "pipe:3",
                           "-map", "0:v:0", "-map", "1:a:0", "-ac", "2"});
    if (output.kind == OutputKind::Webm) {
        // For VP9, a bit rate of 0 makes -crf a constant-quality setting rather than a cap on
        // quality under a target rate.
        cmd.insert(cmd.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0", "-crf", "32", "-deadline",
                               "good", "-cpu-used", "4", "-row-mt", "1", "-c:a", "libopus", "-b:a", "160k"});
    } else {
        // Kinds other than Webm all land here. faststart moves the index to the front, so playback
        // can begin before the whole file has loaded.
        cmd.insert(cmd.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-crf", "23", "-c:a",
                               "aac", "-b:a", "192k", "-movflags", "+faststart"});
    }
    cmd.insert(cmd.end(), colour.begin(), colour.end());
    // The container is named outright, so it does not depend on the target's extension. The target
    // comes last, after the options that apply to it.
    cmd.insert(cmd.end(), {"-f", output.kind == OutputKind::Webm ? "webm" : "mp4", "-t",
                           seconds(output.durationSeconds), fileArgument(target)});
    return cmd;
}

}  // namespace skelmir::host
