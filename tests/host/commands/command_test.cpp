#include "commands/command_test.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "host/outputs/png_writer.h"

namespace hosttest {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// ffprobe's answer for one entry of one stream, e.g. ("v:0", "codec_name").
std::string probe(const std::string& file, const std::string& stream, const std::string& entry) {
    RunResult r = runShell("ffprobe -v error -count_frames -select_streams " + stream +
                           " -show_entries stream=" + entry + " -of default=nw=1:nk=1 " + quote(file));
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A settings file with the test view on: a fixed picture whatever the audio.
std::string testModeSettings(const TempDir& folder) {
    const std::string path = folder.file("testmode.ini");
    std::ofstream(path) << "[Skelmir Arc]\nTESTMODE=1\n";
    return path;
}

// Share of pixels that are not black in frame `index` of a video.
double litShare(const std::string& video, int index, const TempDir& folder) {
    const std::string png = folder.file("frame" + std::to_string(index) + ".png");
    RunResult r = runShell("ffmpeg -v error -y -i " + quote(video) + " -vf 'select=eq(n\\," + std::to_string(index) +
                           ")' -frames:v 1 " + quote(png));
    if (r.exitCode != 0) return -1.0;
    int w = 0, h = 0;
    auto pixels = skelmir::host::readPng(png, w, h);
    std::size_t lit = 0;
    for (auto p : pixels) lit += (p & 0xF0F0F0u) != 0;
    return static_cast<double>(lit) / static_cast<double>(pixels.size());
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace hosttest
