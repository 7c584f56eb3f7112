/*
 * Synthesises test sound and runs shell commands for the host tests. The sample makers return
 * interleaved stereo floats, which writeWav can store as a file. runSkelmir quotes its arguments
 * into one command line and hands it to runShell, which collects the output and exit code.
 */
#include "host_test_support.h"

#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace hosttest {

void writeWav(const std::string& path, int rate, int channels, const std::vector<float>& samples, bool pcm16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    // libsndfile counts whole frames here, so samples left over after the division are not
    // written.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

std::vector<float> stereoSines(int rate, double seconds, double hz, double rightHz, double amplitude) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        out[2 * i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * t));
        out[2 * i + 1] = rightHz > 0 ? static_cast<float>(amplitude * std::sin(2 * M_PI * rightHz * t)) : 0.0f;
    }
    return out;
}

std::vector<float> beatLoop(int rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * 2);
    // A fixed seed makes the noise the same on each call; the unsigned arithmetic wraps by
    // definition.
    unsigned noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double beat = std::fmod(t, 0.5);
        noise = noise * 1103515245u + 12345u;
        const double n = static_cast<double>((noise >> 9) & 0xFFFF) / 32768.0 - 1.0;
        // 60 Hz fits 30 whole cycles into half a second, so each thump starts at a zero crossing;
        // by its end exp(-4) leaves about 2% of it.
        const double v = 0.8 * std::sin(2 * M_PI * 60 * t) * std::exp(-beat * 8) + 0.1 * n;
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

// Nothing is special to the shell inside single quotes but the quote itself, which closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Reading lasts until every holder of the pipe has closed it, so a background job must send its
// output elsewhere or this waits for it. In a pipeline the added 2>&1 covers only the last
// command.
RunResult runShell(const std::string& command) {
    RunResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult runSkelmir(const std::vector<std::string>& args, const std::string& env) {
    // Static, so all runs of one test process share these folders.
    static TempDir config, data;
    // `env` stays unquoted for the shell to expand, and follows the XDG assignments because the
    // later of two wins.
    std::string command = "XDG_CONFIG_HOME=" + quote(config.path()) + " XDG_DATA_HOME=" + quote(data.path()) + " " +
                          env + " " + quote(SKELMIR_EXE);
    for (const auto& a : args) command += " " + quote(a);
    return runShell(command);
}

}  // namespace hosttest
