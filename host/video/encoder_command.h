// How our yuv420p frames are handed to other programs: the YUV4MPEG2
// header, and the ffmpeg command line that encodes them with the track's
// sound.
#pragma once

#include <string>
#include <vector>

#include "host/video/video_output.h"

namespace skelmir::host {

// The first line of a YUV4MPEG2 stream of our frames.
std::string y4mHeader(int width, int height, int fps);

// A file's name as ffmpeg must be given it: with the "file:" protocol in
// front, so that no name is read as a URL ("Intro: Part 1.ogg") or as an
// option or stdout ("-x.mp4", "-").
std::string fileArgument(const std::string& path);

// The ffmpeg command line that encodes yuv420p frames from stdin, with the
// sound as stereo 32-bit floats at `sampleRate` from descriptor 3, into
// `target`. The sound comes from the host's own decoding, so that it is the
// sound the picture was drawn from, sample for sample, wherever a damaged
// file makes decoders part ways. H.264 is x264 -preset veryfast -crf 23; the
// matrix, range and chroma siting are stated on input and output.
std::vector<std::string> ffmpegCommand(const VideoOutput& output, const std::string& target, int sampleRate);

}  // namespace skelmir::host
