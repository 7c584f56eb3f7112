// The skelmir program given sound files that are damaged, odd or huge, and an
// encoder that dies under it. Each run ends with a clear message naming the
// file or a correct video: no crash, no hang, nothing half-written left.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "host_test_support.h"

using namespace hosttest;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A chord that changes every half second, `seconds` long, in any format
// libsndfile writes. MP3 falls back to the ffmpeg program where libsndfile
// cannot write it; false when neither can.
bool writeSound(const std::string& path, int format, int rate, int channels, double seconds) {
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double base = 110.0 * (1 + static_cast<int>(t * 2) % 4);
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(i * channels + c)] =
                static_cast<float>(0.4 * std::sin(2 * M_PI * base * (c + 1) * t));
        }
    }
    // Written by a child process that leaves without exit handlers:
    // libvorbisenc leaks a block setting up six channels, which the leak
    // checker would count against this test.
    const pid_t pid = fork();
    if (pid == 0) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        const bool ok = file != nullptr && sf_writef_float(file, samples.data(), frames) == frames;
        if (file != nullptr) sf_close(file);
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) return false;
    writeWav(path + ".wav", rate, channels, samples);
    return runShell("ffmpeg -v error -y -i " + quote(path + ".wav") + " -f mp3 " + quote(path)).exitCode == 0;
}

// Runs skelmir with a time limit: a hang ends as exit code 137.
RunResult runBounded(const std::vector<std::string>& args, const std::string& env = "") {
    return runSkelmir(args, env + " timeout -s KILL 60");
}

// What ffprobe says of the first video and the first audio stream of a
// file: "video.nb_read_frames", "audio.channels" and so on; empty when absent.
struct Probe {
    std::map<std::string, std::string> entries;
    std::string operator()(const std::string& key) const {
        auto it = entries.find(key);
        return it == entries.end() ? std::string() : it->second;
    }
};

Probe probe(const std::string& file) {
    RunResult r = runShell(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,width,height,channels,duration,nb_read_frames " +
        quote(file));
    Probe result;
    std::istringstream lines(r.output);
    std::string line, type;
    std::map<std::string, std::string> stream;
    while (std::getline(lines, line)) {
        if (line == "[/STREAM]") {
            type = stream["codec_type"];
            for (const auto& [key, value] : stream) result.entries.emplace(type + "." + key, value);
            stream.clear();
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            stream[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return result;
}

bool ffmpegPresent() { return runShell("command -v ffmpeg && command -v ffprobe").exitCode == 0; }

// Whatever went wrong, nothing is left under the output's name or a
// temporary one.
void expectNothingLeft(const TempDir& folder, const std::string& outputName, const std::string& context) {
    RunResult left = runShell("ls -A " + quote(folder.path()));
    EXPECT_FALSE(contains(left.output, ".part-")) << context << "\n" << left.output;
    EXPECT_FALSE(contains(left.output, outputName)) << context << "\n" << left.output;
}

// The line analyze prints first: "NAME: RATE Hz, C channels, M:SS.S, N frames at F fps".
long long analyzedFrames(const std::string& output) {
    auto at = output.find(" frames at ");
    if (at == std::string::npos) return -1;
    auto begin = output.rfind(", ", at);
    return begin == std::string::npos ? -1 : std::atoll(output.c_str() + begin + 2);
}

struct Format {
    const char* extension;
    int format;
    int rate;
};

const Format kFormats[] = {
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100}, {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
};

// Position of the `n`th Ogg page (0 the first), or npos.
std::size_t oggPage(const std::string& bytes, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = bytes.find("OggS", i == 0 ? 0 : at + 4);
        if (at == std::string::npos) return at;
    }
    return at;
}

enum class Damage { CutInHalf, BytesFlippedInTheMiddle, HeaderZeroed, CutToFortyBytes, CutInsideTheFirstSoundPage };

const char* damageName(Damage d) {
    switch (d) {
        case Damage::CutInHalf:
            return "cut in half";
        case Damage::BytesFlippedInTheMiddle:
            return "bytes flipped in the middle";
        case Damage::HeaderZeroed:
            return "header zeroed";
        case Damage::CutToFortyBytes:
            return "cut to forty bytes";
        case Damage::CutInsideTheFirstSoundPage:
            return "cut inside the first sound page";
    }
    return "";
}

// The damaged copy of `bytes`; empty when the damage does not apply.
std::string damaged(std::string bytes, Damage d) {
    const std::size_t middle = bytes.size() / 2;
    switch (d) {
        case Damage::CutInHalf:
            return bytes.substr(0, middle);
        case Damage::BytesFlippedInTheMiddle:
            for (std::size_t i = middle; i < middle + 64 && i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(~bytes[i]);
            return bytes;
        case Damage::HeaderZeroed:
            for (std::size_t i = 0; i < 64 && i < bytes.size(); ++i) bytes[i] = 0;
            return bytes;
        case Damage::CutToFortyBytes:
            return bytes.substr(0, 40);
        case Damage::CutInsideTheFirstSoundPage: {
            // Pages 0 and 1 hold the Vorbis headers; the cut leaves no whole
            // page of sound.
            const std::size_t page = oggPage(bytes, 2);
            return page == std::string::npos ? std::string() : bytes.substr(0, page + 200);
        }
    }
    return {};
}

// Every damaged file is either refused with its name and a reason, or
// rendered to a video no longer than the original, by `render` and by
// `analyze` alike.
TEST(BadAudio, DamagedFilesGiveAMessageOrAVideo) {
    if (!ffmpegPresent()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TempDir folder;
    const double seconds = 6.0;
    const int fps = 5;
    struct Case {
        const char* extension;
        Damage damage;
        // Empty: a video is expected. Otherwise the reason in the message.
        std::string refusal;
        // Whether decoding stops before the length the file claims, which
        // skelmir points out.
        bool stopsEarly = false;
    };
    const std::vector<Case> cases = {
        {"flac", Damage::CutInHalf, "", true},
        {"flac", Damage::BytesFlippedInTheMiddle, "", true},
        {"flac", Damage::HeaderZeroed, "not a readable audio file"},
        {"flac", Damage::CutToFortyBytes, "not a readable audio file"},
        // An Ogg file cut short has no length in it: it is counted instead.
        {"ogg", Damage::CutInHalf, ""},
        {"ogg", Damage::BytesFlippedInTheMiddle, "", true},
        {"ogg", Damage::HeaderZeroed, "not a readable audio file"},
        {"ogg", Damage::CutToFortyBytes, "not a readable audio file"},
        {"ogg", Damage::CutInsideTheFirstSoundPage, "no sound could be decoded"},
        {"opus", Damage::CutInHalf, ""},
        {"opus", Damage::BytesFlippedInTheMiddle, "", true},
        {"opus", Damage::HeaderZeroed, "not a readable audio file"},
        {"mp3", Damage::CutInHalf, "", true},
        {"mp3", Damage::BytesFlippedInTheMiddle, ""},
        {"mp3", Damage::CutToFortyBytes, "not a readable audio file (damaged, cut short"},
        {"wav", Damage::CutInHalf, ""},
        {"wav", Damage::HeaderZeroed, "not a readable audio file"},
    };
    std::map<std::string, std::string> originals;  // by extension; empty when it cannot be written here
    for (const auto& f : kFormats) {
        const std::string whole = folder.file(std::string("whole.") + f.extension);
        if (writeSound(whole, f.format, f.rate, 2, seconds)) {
            originals[f.extension] = readBytes(whole);
        } else {
            std::printf("[  NOTE    ] cannot write .%s here: its rows are left out\n", f.extension);
        }
    }
    for (const auto& c : cases) {
        if (originals[c.extension].empty()) continue;
        const std::string bytes = damaged(originals[c.extension], c.damage);
        ASSERT_FALSE(bytes.empty()) << c.extension << " " << damageName(c.damage);
        const std::string input = folder.file(std::string("damaged.") + c.extension);
        writeBytes(input, bytes);
        const std::string what = std::string(".") + c.extension + " " + damageName(c.damage);
        const std::string out = folder.file("out.mp4");

        RunResult r = runBounded(
            {"render", input, "-o", out, "--size", "64x36", "--fps", std::to_string(fps), "--plugin", SKELMIR_PLUGIN});
        RunResult a = runBounded({"analyze", input, "--fps", std::to_string(fps)});
        const long long maxFrames = static_cast<long long>(std::ceil(seconds * fps));
        if (c.refusal.empty()) {
            EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.output;
            const Probe video = probe(out);
            const long long frames = std::atoll(video("video.nb_read_frames").c_str());
            EXPECT_GE(frames, 1) << what;
            EXPECT_LE(frames, maxFrames) << what;
            EXPECT_EQ(video("video.width"), "64") << what;
            // Sound and picture cover the same stretch, however the file is damaged.
            EXPECT_NEAR(std::atof(video("audio.duration").c_str()), std::atof(video("video.duration").c_str()), 0.1)
                << what;
            EXPECT_EQ(a.exitCode, 0) << what << "\n" << a.output;
            EXPECT_GE(analyzedFrames(a.output), 1) << what << "\n" << a.output;
            EXPECT_LE(analyzedFrames(a.output), maxFrames) << what << "\n" << a.output;
            for (const RunResult* run : {&r, &a}) {
                EXPECT_EQ(contains(run->output, "skelmir: warning: " + input + ": decoding stopped at "), c.stopsEarly)
                    << what << "\n"
                    << run->output;
            }
        } else {
            for (const RunResult* run : {&r, &a}) {
                EXPECT_EQ(run->exitCode, 1) << what << "\n" << run->output;
                EXPECT_TRUE(contains(run->output, "skelmir: " + input + ": " + c.refusal))
                    << what << "\nwanted: " << c.refusal << "\ngot: " << run->output;
            }
        }
        std::remove(out.c_str());
        expectNothingLeft(folder, "out.mp4", what);
    }
}

// Loudest sample of the sound of `video` from `from` seconds, for `seconds`,
// in dB as ffmpeg's volumedetect gives it (-91 for digital silence).
double loudestDb(const std::string& video, double from, double seconds) {
    const RunResult r =
        runShell("ffmpeg -hide_banner -nostats -ss " + std::to_string(from) + " -t " + std::to_string(seconds) +
                 " -i " + quote(video) + " -map 0:a -af volumedetect -f null - 2>&1 | grep max_volume");
    const auto at = r.output.find("max_volume: ");
    return at == std::string::npos ? 0.0 : std::atof(r.output.c_str() + at + 12);
}

// An Ogg file with a long stretch zeroed in the middle, as a damaged disk
// gives it: libsndfile skips the stretch and stops early, while ffmpeg's
// own decoder of the file gave up at the damage. The video's sound is the
// sound its picture was drawn from: as long as the picture, music up to
// where the warning says decoding stopped, silence after.
TEST(BadAudio, AStretchZeroedInTheMiddleGivesMatchingPictureAndSound) {
    if (!ffmpegPresent()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TempDir folder;
    const std::string whole = folder.file("whole.ogg");
    // Noise, so that the file is large enough for a gap ffmpeg does not
    // cross (64 KiB and more).
    RunResult made = runShell(
        "ffmpeg -v error -y -f lavfi -i 'anoisesrc=d=16:a=0.3,aformat=channel_layouts=stereo' "
        "-c:a libvorbis -q:a 6 " +
        quote(whole));
    if (made.exitCode != 0) GTEST_SKIP() << "ffmpeg cannot write Ogg Vorbis here: " << made.output;
    std::string bytes = readBytes(whole);
    const std::size_t from = bytes.size() * 3 / 10, length = std::max<std::size_t>(bytes.size() / 4, 100000);
    ASSERT_LT(from + length, bytes.size());
    for (std::size_t i = from; i < from + length; ++i) bytes[i] = 0;
    const std::string input = folder.file("damaged.ogg");
    writeBytes(input, bytes);

    const std::string out = folder.file("out.mp4");
    const RunResult r =
        runBounded({"render", input, "-o", out, "--size", "32x32", "--fps", "5", "--plugin", SKELMIR_PLUGIN});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string said = "skelmir: warning: " + input + ": decoding stopped at 0:";
    const auto at = r.output.find(said);
    ASSERT_NE(at, std::string::npos) << r.output;
    const double stopped = std::atof(r.output.c_str() + at + said.size());
    const Probe video = probe(out);
    const double pictureSeconds = std::atof(video("video.duration").c_str());
    EXPECT_NEAR(pictureSeconds, 16.0, 0.1);
    EXPECT_NEAR(std::atof(video("audio.duration").c_str()), pictureSeconds, 0.1) << "sound and picture differ";
    ASSERT_GT(stopped, 1.0) << r.output;
    ASSERT_LT(stopped, 15.0) << r.output;
    EXPECT_GT(loudestDb(out, stopped - 1.0, 0.8), -30.0) << "no music before decoding stopped at " << stopped;
    EXPECT_LT(loudestDb(out, stopped + 0.2, 16.0), -60.0) << "sound after decoding stopped at " << stopped;
}

// Tracks that are valid but unusual render to a video of the right length.
TEST(BadAudio, UnusualTracksRenderToTheirLength) {
    if (!ffmpegPresent()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TempDir folder;
    struct Case {
        const char* name;
        int format;
        int rate;
        int channels;
        double seconds;
    };
    const int fps = 10;
    const std::vector<Case> cases = {
        {"one-sample.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.0 / 44100},
        {"one-sample.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 1.0 / 44100},
        {"one-sample.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 1.0 / 44100},
        {"one-sample.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 1.0 / 44100},
        {"8k-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 1.3},
        {"8k-mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 1, 1.3},
        {"192k.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 192000, 2, 1.3},
        {"192k.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192000, 2, 1.3},
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, 1.3},
        {"six.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 6, 1.3},
        {"six.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 6, 1.3},
    };
    for (const auto& c : cases) {
        const std::string input = folder.file(c.name);
        if (!writeSound(input, c.format, c.rate, c.channels, c.seconds)) {
            std::printf("[  NOTE    ] cannot write %s here: left out\n", c.name);
            continue;
        }
        const std::string out = folder.file("out.mp4");
        RunResult r = runBounded(
            {"render", input, "-o", out, "--size", "64x36", "--fps", std::to_string(fps), "--plugin", SKELMIR_PLUGIN});
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
        const long long expected =
            static_cast<long long>(std::ceil(std::llround(c.seconds * c.rate) * fps / static_cast<double>(c.rate)));
        const Probe video = probe(out);
        EXPECT_EQ(video("video.nb_read_frames"), std::to_string(expected)) << c.name;
        EXPECT_EQ(video("video.height"), "36") << c.name;
        if (c.seconds > 1) {
            EXPECT_EQ(video("audio.channels"), "2") << c.name;
            EXPECT_NEAR(std::atof(video("audio.duration").c_str()), c.seconds, 0.1) << c.name;
        }
        RunResult a = runBounded({"analyze", input, "--fps", std::to_string(fps)});
        EXPECT_EQ(a.exitCode, 0) << c.name << "\n" << a.output;
        EXPECT_EQ(analyzedFrames(a.output), expected) << c.name << "\n" << a.output;
        EXPECT_FALSE(contains(r.output + a.output, "warning")) << c.name << "\n" << r.output << a.output;
        EXPECT_TRUE(contains(a.output, std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channel"))
            << c.name << "\n"
            << a.output;
        std::remove(out.c_str());
    }
}

// Peak resident memory of a skelmir run in KiB, or -1 when it fails.
long peakMemory(const std::vector<std::string>& args, const std::string& configHome) {
    std::string command = "XDG_CONFIG_HOME=" + quote(configHome) + " " + quote(PEAK_MEMORY) + " " + quote(SKELMIR_EXE);
    for (const auto& a : args) command += " " + quote(a);
    RunResult r = runShell(command);
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
    return r.exitCode == 0 ? std::atol(r.output.c_str()) : -1;
}

// Writes `seconds` of silence at 8 kHz mono as FLAC: an hour is about 90 KB.
void writeSilentFlac(const std::string& path, int seconds) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> block(8000, 0);
    for (int s = 0; s < seconds; ++s) sf_writef_short(file, block.data(), 8000);
    sf_close(file);
}

// An hour of sound costs no more memory than ten seconds: the track is
// streamed, never held. Rendered at one frame a second into PNG frames, so
// the measure is skelmir's own (an encoder would dominate it) and the test
// stays short.
TEST(BadAudio, AnHourLongTrackKeepsMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: peak memory says nothing here";
#endif
    TempDir folder;
    const std::string shortTrack = folder.file("short.flac");
    const std::string hour = folder.file("hour.flac");
    writeSilentFlac(shortTrack, 10);
    writeSilentFlac(hour, 3600);
    auto measure = [&](const std::vector<std::string>& args) { return peakMemory(args, folder.path()); };
    const long analyzeShort = measure({"analyze", shortTrack, "--fps", "1"});
    const long analyzeHour = measure({"analyze", hour, "--fps", "1"});
    const long renderShort = measure({"render", shortTrack, "-o", folder.file("short") + "/", "--size", "64x36",
                                      "--fps", "1", "--quiet", "--plugin", SKELMIR_PLUGIN});
    const long renderHour = measure({"render", hour, "-o", folder.file("hour") + "/", "--size", "64x36", "--fps", "1",
                                     "--quiet", "--plugin", SKELMIR_PLUGIN});
    std::printf("[  MEMORY  ] analyze %ld -> %ld KiB, render %ld -> %ld KiB (10 s -> 1 h)\n", analyzeShort, analyzeHour,
                renderShort, renderHour);
    // The hour decoded as stereo floats would be 230 MB; a few MB of slack
    // allow for the allocator.
    EXPECT_LT(analyzeHour, analyzeShort + 4096);
    EXPECT_LT(renderHour, renderShort + 4096);
    EXPECT_EQ(runShell("ls " + quote(folder.file("hour")) + " | wc -l").output, "3600\n");
}

// A float file may hold samples that are not numbers. They are silence:
// every command gives what it gives with zeros in their place, and says
// how many there were. Before, the AAC encoder refused the frame
// ("Invalid argument") and the loudness pass measured an infinite peak.
TEST(BadAudio, SamplesThatAreNotNumbersAreSilence) {
    if (!ffmpegPresent()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TempDir folder;
    const std::string bad = folder.file("bad.wav"), zeros = folder.file("zeros.wav");
    std::vector<float> samples = beatLoop(44100, 1.0);
    samples[20000] = samples[20001] = samples[30000] = 0.0f;
    writeWav(zeros, 44100, 2, samples);
    samples[20000] = std::nanf("");
    samples[20001] = INFINITY;
    samples[30000] = -INFINITY;
    writeWav(bad, 44100, 2, samples);
    struct Case {
        std::vector<std::string> args;  // the track goes first, an output named OUT is in the folder
        std::string output;
    };
    const std::vector<std::string> video = {"--size", "32x32", "--fps", "10", "--seed", "4", "--plugin", SKELMIR_PLUGIN};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), video.begin(), video.end());
        return args;
    };
    const std::vector<Case> cases = {
        {with({"render", "-o", "OUT"}), "x.mp4"},
        {with({"render", "-o", "OUT", "--loudness", "-14"}), "x.webm"},
        {{"analyze"}, ""},
    };
    for (const Case& c : cases) {
        std::string result[2];
        for (int i = 0; i < 2; ++i) {
            const std::string out = folder.file((i == 0 ? "bad-" : "zeros-") + c.output);
            std::vector<std::string> args = {c.args[0], i == 0 ? bad : zeros};
            for (std::size_t k = 1; k < c.args.size(); ++k) args.push_back(c.args[k] == "OUT" ? out : c.args[k]);
            const RunResult r = runBounded(args);
            ASSERT_EQ(r.exitCode, 0) << args[0] << " " << c.output << "\n" << r.output;
            EXPECT_EQ(contains(r.output, "warning: " + bad +
                                             ": 3 samples were not numbers (NaN or infinite) and were taken as silence"),
                      i == 0)
                << args[0] << " " << c.output << "\n" << r.output;
            // What it made: the video's picture and sound, or the report
            // below its first line (which names the file).
            result[i] = c.output.empty()
                            ? r.output.substr(r.output.find('\n'), r.output.find("skelmir:") - r.output.find('\n'))
                            : runShell("ffmpeg -v error -i " + quote(out) + " -f md5 -").output;
        }
        EXPECT_FALSE(result[0].empty()) << c.args[0] << " " << c.output;
        EXPECT_EQ(result[0], result[1]) << c.args[0] << " " << c.output << ": not what zeros give";
    }
}

}  // namespace
