/*
 * Writes the synthesised song to a temporary file with libsndfile, and commits it only when
 * writing and closing have both succeeded.
 */
#include "host/sources/demo_wav.h"

#include <sndfile.h>

#include <vector>

#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/music/demo_song.h"

namespace skelmir::host {

void writeDemoSong(const std::string& path) {
    TempPath temp(path);
    const std::vector<float> samples = synthesizeDemoSong();
    SF_INFO info{};
    info.samplerate = kDemoSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(temp.temp().c_str(), SFM_WRITE, &info);
    // There is no handle to ask after a failed open, so null fetches the library's last open
    // error.
    if (file == nullptr) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    // The header's lengths are written on closing, which can fail too.
    const std::string writeError = written != frames ? sf_strerror(file) : "";
    // Closes after a short write too; the error text was copied beforehand because closing frees
    // the handle.
    const int closeError = sf_close(file);
    if (!writeError.empty() || closeError != 0) {
        throw HostError("cannot write " + path + ": " +
                        (!writeError.empty() ? writeError : std::string(sf_error_number(closeError))));
    }
    temp.commit();
}


}  // namespace skelmir::host
