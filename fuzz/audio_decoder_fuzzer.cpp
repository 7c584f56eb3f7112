// Arbitrary bytes as a sound file through the host's decoder front end:
// open, read everything as stereo, seek about, read again. A file that is
// not audio must end in a HostError, never in a crash or a hang.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_file.h"
#include "host/sources/audio_decoder.h"
#include "host/base/host_error.h"

namespace {

// A header may claim any length; reading stops at the data that is there,
// but the count of frames read is capped so a loop can never run away.
constexpr std::int64_t kMaxFrames = std::int64_t{1} << 22;

std::int64_t readAll(skelmir::host::AudioDecoder& decoder, std::vector<float>& buffer) {
    std::int64_t total = 0;
    while (total < kMaxFrames) {
        const std::int64_t n = decoder.readStereo(buffer.data(), 1024);
        if (n < 0 || n > 1024) __builtin_trap();
        if (n == 0) break;
        total += n;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skelmir::fuzz::writeScratch(data, size, ".audio");
    std::vector<float> buffer(2 * 1024);
    try {
        skelmir::host::AudioDecoder decoder(skelmir::fuzz::scratchPath(".audio"));
        if (decoder.sampleRate() <= 0 || decoder.sourceChannels() <= 0 || decoder.frames() <= 0) {
            __builtin_trap();  // the decoder promises to refuse such files
        }
        readAll(decoder, buffer);
        const std::int64_t frames = decoder.frames();
        for (std::int64_t at : {frames / 2, frames, std::int64_t{0}}) {
            decoder.seek(at);
            decoder.readStereo(buffer.data(), 1024);
        }
    } catch (const skelmir::host::HostError&) {
        // A clear refusal is the right answer to bytes that are not audio.
    }
    return 0;
}
