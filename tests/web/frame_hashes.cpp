// The native side of the web edition's exactness test: draws recorded
// AudioFrame records with the module, the way the page's player draws them
// (the last picture faded by the host's rule, then the module's frame on
// top), and prints each frame's hash, one a line.
//
//   skelmir_frame_hashes RECORDS WIDTH HEIGHT SEED [SETTINGS [COUNT [DECAY]]]
//
// SEED is what time() tells initialize in the page; SETTINGS a settings file
// ("-" or absent: the defaults); COUNT how many records (default all); DECAY
// as the page's (0.7).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/picture/frame_fade.h"
#include "plugin/entry_points.h"
#include "web/frame_hash.h"

int main(int argc, char** argv) {
    if (argc < 5 || argc > 8) {
        std::fprintf(stderr, "usage: %s RECORDS WIDTH HEIGHT SEED [SETTINGS [COUNT [DECAY]]]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::vector<char> records((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    const std::string settings = argc > 5 && std::string(argv[5]) != "-" ? argv[5] : "/nonexistent/Skelmir.ini";
    std::size_t count = records.size() / sizeof(AudioFrame);
    if (argc > 6) count = std::min(count, static_cast<std::size_t>(std::strtoul(argv[6], nullptr, 10)));
    const double decay = argc > 7 ? std::strtod(argv[7], nullptr) : skelmir::host::kDefaultDecay;
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "%s: bad size %sx%s\n", argv[0], argv[2], argv[3]);
        return 2;
    }

    // initialize with the clock's reading replaced by SEED, as the page's time() gives it.
    skelmir::initialize(skelmir::pluginState(), seed);
    const PluginDescriptor* module = QueryModule();
    module->loadSettings(settings.c_str());

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    AudioFrame audio;
    for (std::size_t n = 0; n < count; ++n) {
        std::copy_n(records.data() + n * sizeof audio, sizeof audio, reinterpret_cast<char*>(&audio));
        skelmir::host::fadeFrame(pixels.data(), pixels.size(), decay);
        module->render(pixels.data(), width, height, width, &audio);
        std::printf("%016llx\n",
                    static_cast<unsigned long long>(skelmir::web::frameHash(pixels.data(), pixels.size())));
    }
    return 0;
}
