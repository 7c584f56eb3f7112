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

std::string y4mHeader(int width, int height, int fps) {
    // C420jpeg: chroma centred in each 2x2 block, as convertToYuv420 makes it.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(fps) +
           ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n";
}

std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target) {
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
    const Encoding& e = output.encoding;
    cmd.insert(cmd.end(), {"-i", "pipe:0", "-ss", seconds(output.startSeconds), "-t", seconds(output.durationSeconds),
                           "-i", output.audioPath, "-map", "0:v:0", "-map", "1:a:0"});
    cmd.insert(cmd.end(), {"-c:v", e.video.encoder, "-pix_fmt", e.video.pixelFormat});
    for (const auto& [name, value] : e.video.options) cmd.insert(cmd.end(), {"-" + name + ":v", value});
    cmd.insert(cmd.end(), {"-c:a", e.audio.encoder, "-ar", std::to_string(e.audio.sampleRate), "-ac",
                           std::to_string(e.audio.channels)});
    if (e.audio.bitrate > 0) cmd.insert(cmd.end(), {"-b:a", std::to_string(e.audio.bitrate)});
    for (const auto& [name, value] : e.muxerOptions) cmd.insert(cmd.end(), {"-" + name, value});
    cmd.insert(cmd.end(), colour.begin(), colour.end());
    cmd.insert(cmd.end(), {"-f", e.muxer, "-t", seconds(output.durationSeconds), target});
    return cmd;
}

}  // namespace skelmir::host
