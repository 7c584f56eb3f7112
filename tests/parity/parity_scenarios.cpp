// Prints what the module computes in a fixed set of scenarios, one fact per
// line, so that the Linux build and the Windows build (run under wine) can be
// compared line by line. Nothing here depends on the clock: the module's
// generator is seeded explicitly, and the plug-in file is driven from a thread
// that never ran initialize, whose generator starts at 1.
//
//   skelmir_parity frames PLUGIN_FILE WORK_DIR   clouds, frames, saved settings
//   skelmir_parity profile WORK_DIR              the profile functions alone
//
// PLUGIN_FILE is Skelmir.svp of the same build; WORK_DIR an existing folder
// for the settings files the scenarios write. Exit status 0 unless something
// could not be run at all.
#ifdef _WIN32
#include <fcntl.h>
#include <float.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "platform/random.h"
#include "plugin/plugin_abi.h"
#include "plugin/plugin_state.h"
#include "settings/settings_file.h"

namespace {

using skelmir::PluginState;

std::uint64_t fnv1a(const void* data, std::size_t bytes, std::uint64_t hash = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

std::uint64_t bitsOf(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Makes \r, \n, \t, backslash and non-printing bytes visible.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The entries of one section as a person reading the file sees them: lines
// of that section, line ends (CR LF or LF) removed, in file order.
std::vector<std::string> sectionLines(const std::string& bytes, const std::string& section) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// The C runtime's ln and exp on 32-bit Windows run on the x87 unit, whose
// precision setting belongs to the host: a program built with the usual
// Windows compilers runs with 53 bits, ours with 64. Both must give the
// module the same numbers. Elsewhere there is no such setting.
void setX87Precision(int bits) {
#ifdef _WIN32
    unsigned int ignored;
    _controlfp_s(&ignored, bits == 53 ? _PC_53 : _PC_64, _MCW_PC);
#else
    (void)bits;
#endif
}

// ---------------------------------------------------------------------------
// Audio and buffers

// A deterministic frame of audio, different on every frame: loud bass on
// some frames (bursts, beats), a falling spectrum with ripples above, and
// noise in the bytes the module must not read.
AudioFrame audioFor(int frame) {
    AudioFrame audio;
    std::uint32_t s = 0x9E3779B9u ^ static_cast<std::uint32_t>(frame) * 2654435761u;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    auto* raw = reinterpret_cast<unsigned char*>(&audio);
    for (std::size_t i = 0; i < sizeof audio; ++i) raw[i] = static_cast<unsigned char>(next());
    const bool beat = frame % 3 == 0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 255; ++i) {
            int level = beat && i < 8 ? 200 + static_cast<int>(next() % 56)
                                      : static_cast<int>(next() % static_cast<std::uint32_t>(256 - i));
            audio.spectrum[c][i] = static_cast<std::uint8_t>(level);
        }
    }
    return audio;
}

struct Size {
    int width, height, pitch;
};
constexpr Size kSizes[2] = {{320, 240, 320}, {97, 61, 101}};
constexpr int kFramesPerSize = 6;

std::vector<std::uint32_t> backgroundFor(Size size, int frame) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.pitch) * size.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Dim, varied, with the top byte set on some pixels.
        pixels[i] = static_cast<std::uint32_t>((i * 2654435761u + static_cast<unsigned>(frame)) & 0x0F0F0F0Fu);
    }
    return pixels;
}

// ---------------------------------------------------------------------------
// Settings files of the scenarios

const char* const kSection = skelmir::kPluginName;

std::string customSettings() {
    return std::string("[Other]\r\nW1=1,1,1,1,1,1,1,1,1,1,1,1;\r\n") + "[" + kSection +
           "]\r\n"
           "W1=0.4000,0.3000,0.3000,-0.4000,0.0000,0.0000,0.6000,-0.2000,-0.2000,-0.6000,0.4000,0.2000;\r\n"
           "W2=0.5000,-0.5000,0.5000,0.5000,0.0000,0.0000,0.5000,-0.5000,-0.5000,-0.5000,0.5000;\r\n"
           "W3=0.28867513,0.5,0.5,-0.28867513,0.1,0.05,  0.7,0.1,-0.1,0.7,0.3,0.1;\r\n"
           "W5=-0.5,0.25,0.45,-0.5,0.01,0.02,0.625,0.375,-0.25,-0.5,0.378,0.196;\r\n"
           "SET1=123456789\r\n"
           "SET2=7x7y7z\r\n"
           "SET3=65432101234\r\n"
           "SET4=1\r\n"
           "TESTMODE=0\r\n"
           "TESTSET=246135246\r\n";
}

std::string testViewSettings() { return std::string("[") + kSection + "]\r\nTESTMODE=10\r\nTESTSET=354216354\r\n"; }

// ---------------------------------------------------------------------------
// Printing the state

void printClouds(const std::string& tag, const PluginState& state) {
    for (int k = 0; k < skelmir::kCloudCount; ++k) {
        std::uint64_t h = fnv1a(state.cloudX[k], sizeof state.cloudX[k]);
        h = fnv1a(state.cloudY[k], sizeof state.cloudY[k], h);
        std::printf("%s cloud %d %s\n", tag.c_str(), k, hex(h).c_str());
    }
    for (int k = 0; k < skelmir::kMapPairCount; ++k) {
        std::printf("%s pair %d %s\n", tag.c_str(), k,
                    hex(fnv1a(&state.mapPairs[k], sizeof(skelmir::MapPair))).c_str());
    }
}

void printSaved(const std::string& tag, const std::string& path) {
    for (const std::string& line : sectionLines(readBytes(path), kSection)) {
        std::printf("%s saved %s\n", tag.c_str(), escaped(line).c_str());
    }
}

// Renders the frames of both sizes through `render`, printing a hash of the
// whole buffer after each and, where the state is at hand, the animation.
// Returns the hashes.
template <class Render, class Observe>
std::vector<std::string> printFrames(const std::string& tag, Render render, Observe observe) {
    std::vector<std::string> hashes;
    int frame = 0;
    for (Size size : kSizes) {
        for (int i = 0; i < kFramesPerSize; ++i, ++frame) {
            std::vector<std::uint32_t> pixels = backgroundFor(size, frame);
            AudioFrame audio = audioFor(frame);
            int result = render(pixels.data(), size.width, size.height, size.pitch, &audio);
            hashes.push_back(hex(fnv1a(pixels.data(), pixels.size() * sizeof pixels[0])));
            std::printf("%s frame %d %dx%d/%d result %d hash %s%s\n", tag.c_str(), frame, size.width, size.height,
                        size.pitch, result, hashes.back().c_str(), observe().c_str());
        }
    }
    return hashes;
}

// What the module leg saw with seed 1, for the plug-in leg to match.
std::map<std::string, std::vector<std::string>> seedOneFrames;
std::map<std::string, std::vector<std::string>> savedLines;

// ---------------------------------------------------------------------------
// Legs

void mathLeg() {
    // The band edges take ln of every bin index; bandStep ln(255) / 12; the
    // colour scaling exp of three attenuations.
    for (int bits : {64, 53}) {
        setX87Precision(bits);
        for (int i = 1; i <= 255; ++i) {
            volatile double x = i;  // computed at run time, by the library
            std::printf("math x87-%d ln %d %s\n", bits, i, hex(bitsOf(std::log(x))).c_str());
        }
        for (double a : {0.5, 1.0, 1.5}) {
            volatile double x = -a;
            std::printf("math x87-%d exp -%g %s\n", bits, a, hex(bitsOf(std::exp(x))).c_str());
        }
    }
    setX87Precision(64);
}

void moduleLeg(const std::string& work) {
    auto state = std::make_unique<PluginState>();
    auto observe = [&] {
        char text[96];
        std::snprintf(text, sizeof text, " spin %d lift %d tilt %d random %08x", static_cast<int>(state->spinAngle),
                      static_cast<int>(state->beatLift), static_cast<int>(state->flareTilt),
                      static_cast<unsigned>(skelmir::randomState()));
        return std::string(text);
    };
    auto render = [&](std::uint32_t* p, int w, int h, int pitch, const AudioFrame* a) {
        return skelmir::render(*state, p, w, h, pitch, a);
    };

    const std::string customPath = work + "/custom.ini";
    const std::string testViewPath = work + "/testview.ini";
    writeBytes(customPath, customSettings());
    writeBytes(testViewPath, testViewSettings());
    struct Scenario {
        const char* name;
        std::string path;
    };
    const Scenario scenarios[] = {
        {"defaults", work + "/absent.ini"}, {"custom", customPath}, {"testview", testViewPath}};
    const std::uint32_t seeds[] = {1u, 1766361600u, 0xFFFFFFFFu};

    // One state throughout, as a host's module keeps it: a pair whose text
    // does not parse keeps what the previous load gave it, on both legs.
    std::memset(state.get(), 0, sizeof(PluginState));
    for (const Scenario& scenario : scenarios) {
        for (std::uint32_t seed : seeds) {
            skelmir::initialize(*state, seed);
            std::printf("module %s seed %u bandStep %s\n", scenario.name, static_cast<unsigned>(seed),
                        hex(bitsOf(state->bandStep)).c_str());
            skelmir::loadSettings(*state, kSection, scenario.path.c_str());
            const std::string tag = std::string("module ") + scenario.name + " seed " + std::to_string(seed);
            if (seed == 1u) printClouds(tag, *state);
            auto hashes = printFrames(tag, render, observe);
            if (seed == 1u) seedOneFrames[scenario.name] = hashes;
        }
    }

    // Load, save, load the saved file into a fresh state, save again.
    for (const Scenario& scenario : scenarios) {
        const std::string tag = std::string("module roundtrip ") + scenario.name;
        const std::string first = work + "/saved-" + scenario.name + "-1.ini";
        const std::string second = work + "/saved-" + scenario.name + "-2.ini";
        std::filesystem::remove(first);
        std::filesystem::remove(second);
        skelmir::initialize(*state, 7u);
        skelmir::loadSettings(*state, kSection, scenario.path.c_str());
        skelmir::saveSettings(*state, kSection, first.c_str());
        printSaved(tag + " first", first);
        savedLines[scenario.name] = sectionLines(readBytes(first), kSection);
        // The saved file alone, in a module that was just loaded.
        auto fresh = std::make_unique<PluginState>();
        std::memset(fresh.get(), 0, sizeof(PluginState));
        skelmir::initialize(*fresh, 7u);
        skelmir::loadSettings(*fresh, kSection, first.c_str());
        printClouds(tag + " reloaded", *fresh);
        skelmir::saveSettings(*fresh, kSection, second.c_str());
        printSaved(tag + " second", second);
    }

    // A save before any load writes nothing.
    const std::string early = work + "/early.ini";
    std::filesystem::remove(early);
    std::memset(state.get(), 0, sizeof(PluginState));
    skelmir::initialize(*state, 7u);
    skelmir::saveSettings(*state, kSection, early.c_str());
    std::printf("module early-save file %s\n", std::filesystem::exists(early) ? "written" : "absent");
}

// The plug-in file, as a host sees it.
struct Library {
#ifdef _WIN32
    HMODULE handle = nullptr;
    explicit Library(const std::string& path) : handle(LoadLibraryA(path.c_str())) {}
    ~Library() {
        if (handle) FreeLibrary(handle);
    }
    SkelmirQueryModuleFn query() const {
        return reinterpret_cast<SkelmirQueryModuleFn>(
            reinterpret_cast<void*>(GetProcAddress(handle, SKELMIR_QUERY_MODULE_NAME)));
    }
#else
    void* handle = nullptr;
    explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    SkelmirQueryModuleFn query() const {
        return reinterpret_cast<SkelmirQueryModuleFn>(dlsym(handle, SKELMIR_QUERY_MODULE_NAME));
    }
#endif
};

bool pluginLeg(const std::string& pluginPath, const std::string& work) {
    Library library(pluginPath);
    if (!library.handle) {
        std::fprintf(stderr, "skelmir_parity: cannot load %s\n", pluginPath.c_str());
        return false;
    }
    SkelmirQueryModuleFn query = library.query();
    if (!query) {
        std::fprintf(stderr, "skelmir_parity: %s has no %s\n", pluginPath.c_str(), SKELMIR_QUERY_MODULE_NAME);
        return false;
    }
    const PluginDescriptor* plugin = query();
    std::printf("plugin descriptor version %d name \"%s\" requirements %u same-address %s\n",
                static_cast<int>(plugin->version), plugin->name, static_cast<unsigned>(plugin->requirements),
                query() == plugin ? "yes" : "no");

    const std::string names[] = {"defaults", "custom", "testview"};
    const std::string paths[] = {work + "/absent.ini", work + "/custom.ini", work + "/testview.ini"};
    // A host that runs the x87 unit at 53 bits gets the same frames.
    {
        plugin->initialize();
        std::vector<std::string> hashes;
        std::thread([&] {
            setX87Precision(53);
            plugin->loadSettings(paths[0].c_str());
            hashes = printFrames("plugin x87-53 defaults", plugin->render, [] { return std::string(); });
        }).join();
        std::printf("plugin x87-53 defaults frames-equal-module-seed-1 %s\n",
                    hashes == seedOneFrames["defaults"] ? "yes" : "no");
    }
    for (int k = 0; k < 3; ++k) {
        // initialize resets the animation and seeds this thread; the frames
        // come from a new thread, whose generator starts at 1.
        plugin->initialize();
        const std::string saved = work + "/plugin-saved-" + names[k] + ".ini";
        std::filesystem::remove(saved);
        std::vector<std::string> hashes;
        std::thread([&] {
            int loaded = plugin->loadSettings(paths[k].c_str());
            hashes = printFrames("plugin " + names[k], plugin->render, [] { return std::string(); });
            int stored = plugin->saveSettings(saved.c_str());
            std::printf("plugin %s load %d save %d\n", names[k].c_str(), loaded, stored);
        }).join();
        printSaved("plugin " + names[k], saved);
        std::printf("plugin %s frames-equal-module-seed-1 %s\n", names[k].c_str(),
                    hashes == seedOneFrames[names[k]] ? "yes" : "no");
        std::printf("plugin %s saved-equal-module %s\n", names[k].c_str(),
                    sectionLines(readBytes(saved), kSection) == savedLines[names[k]] ? "yes" : "no");
    }
    return true;
}

// ---------------------------------------------------------------------------
// The profile functions on files a user could write. On Linux these are our
// portable ones, on Windows the system's.

struct ReadCase {
    const char* name;
    const char* file;  // nullptr: no file
    const char* section;
    const char* key;
    const char* defaultValue;
    unsigned size;
};

const ReadCase kReadCases[] = {
    {"plain", "[Skelmir Arc]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"lf-line-ends", "[Skelmir Arc]\nSET1=123\nSET2=456\n", "Skelmir Arc", "SET2", "d", 10},
    {"cr-only-line-ends", "[Skelmir Arc]\rSET1=123\rSET2=456\r", "Skelmir Arc", "SET2", "d", 10},
    {"no-final-line-end", "[Skelmir Arc]\r\nSET1=123", "Skelmir Arc", "SET1", "d", 10},
    {"blanks-around", "[Skelmir Arc]\r\n  SET1  =  1 2 3  \r\n", "Skelmir Arc", "SET1", "d", 10},
    {"tabs-around", "[Skelmir Arc]\r\n\tSET1\t=\t123\t\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"blanks-in-brackets", "[ Skelmir Arc ]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"blank-before-bracket", "  [Skelmir Arc]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"text-after-bracket", "[Skelmir Arc] notes\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"section-case", "[SKELMIR ARC]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"key-case", "[Skelmir Arc]\r\nset1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"double-quotes", "[Skelmir Arc]\r\nSET1=\"123\"\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"single-quotes", "[Skelmir Arc]\r\nSET1='123'\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"mixed-quotes", "[Skelmir Arc]\r\nSET1=\"123'\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"open-quote", "[Skelmir Arc]\r\nSET1=\"123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"quote-alone", "[Skelmir Arc]\r\nSET1=\"\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"empty-quotes", "[Skelmir Arc]\r\nSET1=\"\"\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"inner-quotes", "[Skelmir Arc]\r\nSET1=1\"2\"3\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"quotes-and-blanks", "[Skelmir Arc]\r\nSET1= \" 123 \" \r\n", "Skelmir Arc", "SET1", "d", 10},
    {"quoted-fills-buffer", "[Skelmir Arc]\r\nSET1=\"123456789\"\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"quoted-one-short", "[Skelmir Arc]\r\nSET1=\"12345678\"\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"quoted-too-long", "[Skelmir Arc]\r\nSET1=\"1234567890\"\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"quoted-one-char-buffer", "[Skelmir Arc]\r\nTESTMODE=\"1\"\r\n", "Skelmir Arc", "TESTMODE", "0", 2},
    {"cut-to-buffer", "[Skelmir Arc]\r\nSET1=1234567890123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"cut-to-one", "[Skelmir Arc]\r\nTESTMODE=10\r\n", "Skelmir Arc", "TESTMODE", "0", 2},
    {"empty-value", "[Skelmir Arc]\r\nSET1=\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"blank-value", "[Skelmir Arc]\r\nSET1=   \r\n", "Skelmir Arc", "SET1", "d", 10},
    {"no-equals", "[Skelmir Arc]\r\nSET1\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"equals-in-value", "[Skelmir Arc]\r\nSET1=1=2\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"semicolon-line", "[Skelmir Arc]\r\n;SET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"semicolon-after-value", "[Skelmir Arc]\r\nSET1=123 ;note\r\n", "Skelmir Arc", "SET1", "d", 12},
    {"hash-line", "[Skelmir Arc]\r\n#SET1=123\r\nSET1=456\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"map-pair-semicolon",
     "[Skelmir Arc]\r\nW1=0.5000,0.2887,0.2887,-0.5000,0.0000,0.0000,  "
     "0.5000,-0.2887,-0.2887,-0.5000,0.5000,0.2887;\r\n",
     "Skelmir Arc", "W1", "d", 1024},
    {"duplicate-key", "[Skelmir Arc]\r\nSET1=111\r\nSET1=222\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"duplicate-section", "[Skelmir Arc]\r\nSET1=111\r\n[Skelmir Arc]\r\nSET2=222\r\n", "Skelmir Arc", "SET2", "d", 10},
    {"key-in-other-section", "[Other]\r\nSET1=111\r\n[Skelmir Arc]\r\nSET2=222\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"key-before-any-section", "SET1=111\r\n[Skelmir Arc]\r\nSET2=222\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"blank-lines-between", "[Skelmir Arc]\r\n\r\n\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"key-with-blank-inside", "[Skelmir Arc]\r\nSET 1=123\r\n", "Skelmir Arc", "SET 1", "d", 10},
    {"utf8-bom", "\xEF\xBB\xBF[Skelmir Arc]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"bom-on-second-line", "\xEF\xBB\xBF\r\n[Skelmir Arc]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"utf16le-bom", "<utf16le>", "Skelmir Arc", "SET1", "d", 10},
    {"high-bytes", "[Skelmir Arc]\r\nSET1=caf\xE9\r\n", "Skelmir Arc", "SET1", "d", 10},
    {"nul-in-file",
     "[Skelmir Arc]\r\nSET1=12\0"
     "3\r\nSET2=456\r\n",
     "Skelmir Arc", "SET2", "d", 10},
    {"missing-file", nullptr, "Skelmir Arc", "SET1", "dflt", 10},
    {"missing-section", "[Other]\r\nSET1=123\r\n", "Skelmir Arc", "SET1", "dflt", 10},
    {"missing-key", "[Skelmir Arc]\r\nSET2=123\r\n", "Skelmir Arc", "SET1", "dflt", 10},
    {"null-default", "[Skelmir Arc]\r\n", "Skelmir Arc", "SET1", nullptr, 10},
    {"long-default", "[Skelmir Arc]\r\n", "Skelmir Arc", "SET1", "1234567890123", 10},
    {"default-trailing-blanks", "[Skelmir Arc]\r\n", "Skelmir Arc", "SET1", "12  ", 10},
    {"empty-file", "", "Skelmir Arc", "SET1", "dflt", 10},
};

// Files with a known size of the NUL case: string literals stop at the NUL.
// As a text editor saves "Unicode": UTF-16 little-endian with its mark.
std::string utf16le(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char ch : text) {
        bytes += ch;
        bytes += '\0';
    }
    return bytes;
}

std::string fileBytes(const ReadCase& c) {
    if (std::strcmp(c.name, "nul-in-file") == 0) {
        static const char bytes[] =
            "[Skelmir Arc]\r\nSET1=12\0"
            "3\r\nSET2=456\r\n";
        return std::string(bytes, sizeof bytes - 1);
    }
    if (std::strcmp(c.file, "<utf16le>") == 0) return utf16le("[Skelmir Arc]\r\nSET1=123\r\n");
    return c.file;
}

struct Write {
    const char* section;
    const char* key;
    const char* value;
};

struct WriteCase {
    const char* name;
    const char* file;  // nullptr: no file
    Write writes[3];
};

const WriteCase kWriteCases[] = {
    {"new-file", nullptr, {{"Skelmir Arc", "SET1", "123"}, {"Skelmir Arc", "SET2", "456"}, {}}},
    {"replace-value", "[Skelmir Arc]\r\nSET1=111\r\nSET2=222\r\n", {{"Skelmir Arc", "SET1", "333"}, {}, {}}},
    {"replace-keeps-others",
     "; notes\r\n[Other]\r\nA=1\r\n\r\n[Skelmir Arc]\r\nSET1=111\r\n; mine\r\nSET2=222\r\n",
     {{"Skelmir Arc", "SET2", "9"}, {}, {}}},
    {"add-key-to-section",
     "[Skelmir Arc]\r\nSET1=111\r\n\r\n[Other]\r\nA=1\r\n",
     {{"Skelmir Arc", "SET2", "222"}, {}, {}}},
    {"add-section", "[Other]\r\nA=1\r\n", {{"Skelmir Arc", "SET1", "123"}, {}, {}}},
    {"add-section-no-line-end", "[Other]\r\nA=1", {{"Skelmir Arc", "SET1", "123"}, {}, {}}},
    {"lf-file", "[Skelmir Arc]\nSET1=111\nSET2=222\n", {{"Skelmir Arc", "SET1", "333"}, {}, {}}},
    {"lf-file-add-key", "[Skelmir Arc]\nSET1=111\n", {{"Skelmir Arc", "SET2", "222"}, {}, {}}},
    {"blanks-kept-elsewhere",
     "[Skelmir Arc]\r\n  SET1 = 111 \r\nSET2=222\r\n",
     {{"Skelmir Arc", "SET2", "333"}, {}, {}}},
    {"replace-spaced-key", "[Skelmir Arc]\r\n  SET1 = 111 \r\n", {{"Skelmir Arc", "SET1", "333"}, {}, {}}},
    {"key-case-kept", "[skelmir arc]\r\nset1=111\r\n", {{"Skelmir Arc", "SET1", "333"}, {}, {}}},
    {"value-with-blanks", "[Skelmir Arc]\r\n", {{"Skelmir Arc", "SET1", "  12  "}, {}, {}}},
    {"empty-value", "[Skelmir Arc]\r\nSET1=111\r\n", {{"Skelmir Arc", "SET1", ""}, {}, {}}},
    {"same-value", "[Skelmir Arc]\r\nSET1=111\r\n", {{"Skelmir Arc", "SET1", "111"}, {}, {}}},
    {"duplicate-key", "[Skelmir Arc]\r\nSET1=111\r\nSET1=222\r\n", {{"Skelmir Arc", "SET1", "333"}, {}, {}}},
    {"empty-file", "", {{"Skelmir Arc", "SET1", "123"}, {}, {}}},
    {"utf16le-file", "<utf16le>", {{"Skelmir Arc", "SET1", "333"}, {"Skelmir Arc", "SET2", "4"}, {}}},
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The non-blank lines of a file, CR removed, blanks trimmed, and around the
// first '=' too, joined by " | ".
std::string entriesOf(const std::string& bytes) {
    std::string out;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = trimmed(line);
        if (line.empty()) continue;
        const auto equals = line.find('=');
        if (equals != std::string::npos && line.front() != '[' && line.front() != ';') {
            line = trimmed(line.substr(0, equals)) + "=" + trimmed(line.substr(equals + 1));
        }
        if (!out.empty()) out += " | ";
        out += line;
    }
    return out;
}

void profileLeg(const std::string& work) {
    for (const ReadCase& c : kReadCases) {
        const std::string path = work + "/read-" + c.name + ".ini";
        std::filesystem::remove(path);
        if (c.file) writeBytes(path, fileBytes(c));
        char buffer[1100];
        std::memset(buffer, '#', sizeof buffer);
        unsigned long got = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer, c.size, path.c_str());
        // The text up to its terminator, and whether there is one within size.
        const void* nul = std::memchr(buffer, '\0', c.size);
        const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : c.size;
        std::printf("profile read %s returned %lu value \"%s\"%s\n", c.name, got,
                    escaped(std::string(buffer, length)).c_str(), nul ? "" : " unterminated");
    }
    for (const WriteCase& c : kWriteCases) {
        const std::string path = work + "/write-" + c.name + ".ini";
        std::filesystem::remove(path);
        if (c.file) {
            writeBytes(path, std::strcmp(c.file, "<utf16le>") == 0 ? utf16le("[Skelmir Arc]\r\nSET1=111\r\n")
                                                                   : std::string(c.file));
        }
        std::string results;
        for (const Write& w : c.writes) {
            if (!w.section) break;
            results += std::to_string(WritePrivateProfileStringA(w.section, w.key, w.value, path.c_str()) != 0);
        }
        // What the file says, and then how it is laid out: blank lines,
        // blanks around names and values, and line ends are formatting.
        const std::string bytes = readBytes(path);
        std::printf("profile write %s results %s entries %s\n", c.name, results.c_str(),
                    escaped(entriesOf(bytes)).c_str());
        std::printf("(format) profile write %s file %s\n", c.name, escaped(bytes).c_str());
    }
    // A file in a folder that does not exist.
    const std::string nowhere = work + "/no-such-folder/settings.ini";
    std::printf("profile write missing-folder result %d\n",
                WritePrivateProfileStringA("Skelmir Arc", "SET1", "1", nowhere.c_str()) != 0);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on stdout as on Linux: no CR before every LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const char* usage =
        "usage: skelmir_parity frames PLUGIN_FILE WORK_DIR\n"
        "       skelmir_parity profile WORK_DIR\n";
    const bool frames = argc == 4 && std::strcmp(argv[1], "frames") == 0;
    const bool profile = argc == 3 && std::strcmp(argv[1], "profile") == 0;
    if (!frames && !profile) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::error_code error;
    const char* workArg = argv[argc - 1];
    const std::string work = std::filesystem::absolute(workArg, error).string();
    if (error || !std::filesystem::is_directory(work)) {
        std::fprintf(stderr, "skelmir_parity: %s is not a folder\n", workArg);
        return 2;
    }
    if (profile) {
        profileLeg(work);
        return 0;
    }
    mathLeg();
    moduleLeg(work);
    return pluginLeg(argv[2], work) ? 0 : 1;
}
