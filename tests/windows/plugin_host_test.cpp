// A Windows host that knows nothing of our code: it loads Skelmir.svp with
// LoadLibrary, finds QueryModule with GetProcAddress and drives the module
// through the descriptor, the way a player does, from threads of its own.
// It tests the build's own Skelmir.svp, or the one SKELMIR_PLUGIN_FILE names
// (a released copy, say).
#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/plugin_abi.h"

namespace {

constexpr std::uint32_t kBackground = 0x01020304u;
constexpr std::uint32_t kPadding = 0xDEADBEEFu;
constexpr std::uint32_t kAxis = 0xFFFF0000u;
constexpr std::uint32_t kPoint = 0xFFAAEEFFu;

const char* pluginPath() {
    const char* chosen = std::getenv("SKELMIR_PLUGIN_FILE");
    return chosen != nullptr && *chosen != '\0' ? chosen : SKELMIR_PLUGIN_PATH;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

DWORD WINAPI runWork(LPVOID work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}

// Starts work on a thread made with CreateThread, as a host's own render or
// worker thread would be.
HANDLE startThread(const std::function<void()>& work) {
    return CreateThread(nullptr, 0, runWork, const_cast<std::function<void()>*>(&work), 0, nullptr);
}

// Runs work on such a thread and waits for it.
void onNewThread(const std::function<void()>& work) {
    HANDLE thread = startThread(work);
    ASSERT_NE(thread, nullptr) << "CreateThread failed: " << GetLastError();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// A fresh folder under the system's temporary folder.
std::string newTempFolder() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    for (unsigned n = 0;; ++n) {
        std::string path =
            std::string(base) + "skelmir-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
}

struct Frame {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
};

Frame blankFrame(int width, int height, int pitch) {
    Frame frame{width, height, pitch,
                std::vector<std::uint32_t>(static_cast<std::size_t>(pitch) * height, kBackground)};
    for (int y = 0; y < height; ++y) {
        for (int x = width; x < pitch; ++x) frame.pixels[x + y * pitch] = kPadding;
    }
    return frame;
}

AudioFrame loudAudio(int frame) {
    AudioFrame audio;
    for (std::size_t i = 0; i < sizeof audio; ++i) {
        reinterpret_cast<unsigned char*>(&audio)[i] = static_cast<unsigned char>((i * 37 + frame * 11) & 0xFF);
    }
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 255; ++i) audio.spectrum[c][i] = static_cast<std::uint8_t>(255 - ((i + frame) % 90));
    }
    return audio;
}

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA(pluginPath());
        ASSERT_NE(module, nullptr) << "LoadLibrary(" << pluginPath() << ") failed: " << GetLastError();
        query = lookUp(SKELMIR_QUERY_MODULE_NAME);
        ASSERT_NE(query, nullptr);
        plugin = query();
        ASSERT_NE(plugin, nullptr);
        folder = newTempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    SkelmirQueryModuleFn lookUp(const char* name) const {
        return reinterpret_cast<SkelmirQueryModuleFn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    std::string file(const char* name) const { return folder + "\\" + name; }

    // The frames of the full picture rendered in turn on one buffer size.
    std::vector<std::vector<std::uint32_t>> fullPictureFrames(int count) const {
        std::vector<std::vector<std::uint32_t>> frames;
        for (int i = 0; i < count; ++i) {
            Frame frame = blankFrame(160, 120, 167);
            AudioFrame audio = loudAudio(i);
            EXPECT_EQ(plugin->render(frame.pixels.data(), frame.width, frame.height, frame.pitch, &audio), 1);
            frames.push_back(frame.pixels);
        }
        return frames;
    }

    HMODULE module = nullptr;
    SkelmirQueryModuleFn query = nullptr;
    const PluginDescriptor* plugin = nullptr;
    std::string folder;
};

TEST_F(LoadedPlugin, DescriptorIsStableAndComplete) {
    EXPECT_EQ(query(), plugin);
    EXPECT_EQ(plugin->version, 0);
    EXPECT_STREQ(plugin->name, "Skelmir Arc");
    EXPECT_EQ(plugin->requirements, 6u);
    EXPECT_NE(plugin->initialize, nullptr);
    EXPECT_NE(plugin->render, nullptr);
    EXPECT_NE(plugin->saveSettings, nullptr);
    EXPECT_NE(plugin->loadSettings, nullptr);
    // On 32-bit Windows every field is one 32-bit word, found by position.
    static_assert(sizeof(PluginDescriptor) == 7 * 4);
    // Undecorated __cdecl name only; nothing else is exported.
    EXPECT_EQ(lookUp("_QueryModule"), nullptr);
    EXPECT_EQ(lookUp("QueryModule@0"), nullptr);
    EXPECT_EQ(lookUp("initialize"), nullptr);
    EXPECT_EQ(lookUp("render"), nullptr);
    EXPECT_EQ(lookUp("DllMain"), nullptr);
}

// The resource carries the project's version, the one `skelmir --version`
// and the package show: MAJOR.MINOR.PATCH.0, as text "MAJOR, MINOR, PATCH, 0".
TEST(PluginFile, CarriesTheVersionResource) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(pluginPath(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << pluginPath();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(pluginPath(), 0, size, info.data()));
    const DWORD high = (SKELMIR_VERSION_MAJOR << 16) | SKELMIR_VERSION_MINOR;
    const DWORD low = SKELMIR_VERSION_PATCH << 16;
    const std::string text = std::to_string(SKELMIR_VERSION_MAJOR) + ", " + std::to_string(SKELMIR_VERSION_MINOR) +
                             ", " + std::to_string(SKELMIR_VERSION_PATCH) + ", 0";

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    // The text fields, under the one translation the resource names.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    const std::pair<const char*, std::string> fields[] = {
        {"FileDescription", "Skelmir"}, {"InternalName", "Skelmir"}, {"ProductName", "Skelmir"},
        {"FileVersion", text},          {"ProductVersion", text},
    };
    for (const auto& [field, expected] : fields) {
        char* value = nullptr;
        const std::string query = std::string(block) + field;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << field;
        EXPECT_STREQ(value, expected.c_str()) << field;
    }
}

TEST_F(LoadedPlugin, RendersTheTestViewOnAnotherThreadAndLeavesThePaddingAlone) {
    plugin->initialize();
    Frame frame = blankFrame(200, 100, 213);
    onNewThread([&] {
        EXPECT_EQ(plugin->loadSettings(SKELMIR_FIXTURE_DIR "/testmode_on.ini"), 1);
        AudioFrame audio;
        std::memset(&audio, 0xFF, sizeof audio);
        EXPECT_EQ(plugin->render(frame.pixels.data(), frame.width, frame.height, frame.pitch, &audio), 1);
    });
    auto at = [&](int x, int y) { return frame.pixels[x + y * frame.pitch]; };
    EXPECT_EQ(at(0, 50), kAxis);
    EXPECT_EQ(at(199, 50), kAxis);
    EXPECT_EQ(at(20, 0), kAxis);
    EXPECT_EQ(at(20, 99), kAxis);
    EXPECT_EQ(at(20, 50), kPoint);
    EXPECT_EQ(at(179, 49), kPoint);
    EXPECT_EQ(at(150, 90), kBackground);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = frame.width; x < frame.pitch; ++x) ASSERT_EQ(at(x, y), kPadding) << x << "," << y;
    }
}

// The settings go through the system's own profile functions here. The
// plug-in file shares the C runtime DLL with its host, so a host that
// switches it to a locale with ',' as decimal point must change nothing.
class SavedDefaults : public LoadedPlugin, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        LoadedPlugin::TearDown();
    }
};

TEST_P(SavedDefaults, AreWrittenThroughTheSystemProfileFunctions) {
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr) << GetParam();
    plugin->initialize();
    const std::string missing = file("absent.ini");
    const std::string saved = file("saved.ini");
    EXPECT_EQ(plugin->loadSettings(missing.c_str()), 1);
    EXPECT_EQ(plugin->saveSettings(saved.c_str()), 1);

    struct Entry {
        const char* key;
        const char* value;
    };
    const char* const w4 = "0.5000,0.2890,0.2890,-0.5000,0.0000,0.0000,  0.6250,0.1250,-0.2500,0.6250,0.3750,0.1250;";
    const Entry expected[] = {
        {"W1", "0.5000,0.2887,0.2887,-0.5000,0.0000,0.0000,  0.5000,-0.2887,-0.2887,-0.5000,0.5000,0.2887;"},
        {"W2", "0.5000,-0.5000,0.5000,0.5000,0.0000,0.0000,  0.5000,-0.5000,-0.5000,-0.5000,0.5000,0.5000;"},
        {"W3", "0.4610,0.4610,0.4610,-0.4610,0.0000,0.0000,  0.6220,0.1960,-0.1960,0.6220,0.3780,0.1960;"},
        {"W4", w4},
        {"W5", "0.5000,0.2500,0.4500,-0.5000,0.0000,0.0000,  0.6250,0.3750,-0.2500,-0.5000,0.3780,0.1960;"},
        {"W6", w4},
        {"W7", "0.5110,0.3750,0.4310,-0.3750,0.0000,0.0000,  0.6220,0.1960,-0.1960,0.6220,0.3780,0.1960;"},
        {"SET1", "331333133"},
        {"SET2", "565626565"},
        {"SET3", "222212222"},
        {"SET4", "444212333"},
        {"SET5", "325456765"},
        {"TESTMODE", "0"},
        {"TESTSET", "111111111"},
    };
    // In the file, in this order, as key=value lines.
    std::string expectedText = "[Skelmir Arc]\r\n";
    for (const Entry& e : expected) expectedText += std::string(e.key) + "=" + e.value + "\r\n";
    EXPECT_EQ(readFile(saved), expectedText);
    // And back through the loader: the same file again.
    EXPECT_EQ(plugin->loadSettings(saved.c_str()), 1);
    const std::string again = file("again.ini");
    EXPECT_EQ(plugin->saveSettings(again.c_str()), 1);
    EXPECT_EQ(readFile(again), expectedText);
}

INSTANTIATE_TEST_SUITE_P(Locales, SavedDefaults, ::testing::Values("C", "German_Germany.1252"),
                         [](const auto& param) { return param.index == 0 ? std::string("C") : std::string("German"); });

TEST_F(LoadedPlugin, UnreachableSettingsFilesStillReturnOne) {
    plugin->initialize();
    const std::string nowhere = file("no-such-folder\\settings.ini");
    EXPECT_EQ(plugin->loadSettings(nowhere.c_str()), 1);
    EXPECT_EQ(plugin->saveSettings(nowhere.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "\\no-such-folder"));
}

// initialize seeds the generator of the thread that calls it; every other
// thread draws from a generator that starts at 1, whether it existed before
// the library was loaded or was made afterwards.
TEST_F(LoadedPlugin, EveryOtherThreadDrawsFromAGeneratorStartingAtOne) {
    // A host thread that is older than the library.
    FreeLibrary(module);
    module = nullptr;
    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::vector<std::uint32_t>> older;
    std::function<void()> olderWork = [&] {
        WaitForSingleObject(go, INFINITE);
        older = fullPictureFrames(4);
        SetEvent(done);
    };
    HANDLE thread = startThread(olderWork);
    ASSERT_NE(thread, nullptr);

    module = LoadLibraryA(pluginPath());
    ASSERT_NE(module, nullptr);
    plugin = lookUp(SKELMIR_QUERY_MODULE_NAME)();
    plugin->initialize();
    ASSERT_EQ(plugin->loadSettings(file("absent.ini").c_str()), 1);
    SetEvent(go);
    WaitForSingleObject(done, INFINITE);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(go);
    CloseHandle(done);

    // Two threads made after loading, each after a fresh initialize.
    std::vector<std::vector<std::uint32_t>> first, second;
    plugin->initialize();
    ASSERT_EQ(plugin->loadSettings(file("absent.ini").c_str()), 1);
    onNewThread([&] { first = fullPictureFrames(4); });
    plugin->initialize();
    ASSERT_EQ(plugin->loadSettings(file("absent.ini").c_str()), 1);
    onNewThread([&] { second = fullPictureFrames(4); });
    EXPECT_EQ(first, older);
    EXPECT_EQ(second, older);

    // The thread that ran initialize draws from the clock's seed instead.
    plugin->initialize();
    ASSERT_EQ(plugin->loadSettings(file("absent.ini").c_str()), 1);
    const auto seeded = fullPictureFrames(4);
    const auto untouched = blankFrame(160, 120, 167).pixels;
    bool drawsAnything = false;
    for (const auto& pixels : older) drawsAnything = drawsAnything || pixels != untouched;
    if (!drawsAnything) GTEST_SKIP() << "the full picture draws nothing yet, so its random draws cannot be seen";
    EXPECT_NE(seeded, older) << "the clock's seed gave the same frames as a generator starting at 1";
}

// The same rule seen directly, on the generator alone in a DLL of its own:
// the numbers from 1 are 41, 18467, 6334, ...
TEST(GeneratorInADll, EachThreadStartsAtOneWhateverLoadedTheLibrary) {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    using Draw = int (*)();
    using Seed = void (*)(unsigned);
    Draw draw = nullptr;
    std::vector<int> older, newer;
    std::function<void()> drawTwice = [&] {
        WaitForSingleObject(go, INFINITE);
        older = {draw(), draw()};
    };
    HANDLE olderThread = startThread(drawTwice);  // exists before the load
    ASSERT_NE(olderThread, nullptr);

    HMODULE probe = LoadLibraryA(SKELMIR_RANDOM_PROBE_PATH);
    ASSERT_NE(probe, nullptr) << GetLastError();
    draw = reinterpret_cast<Draw>(reinterpret_cast<void*>(GetProcAddress(probe, "probeDraw")));
    auto seed = reinterpret_cast<Seed>(reinterpret_cast<void*>(GetProcAddress(probe, "probeSeed")));
    ASSERT_NE(draw, nullptr);
    ASSERT_NE(seed, nullptr);
    seed(12345);
    const int seeded = draw();
    SetEvent(go);
    WaitForSingleObject(olderThread, INFINITE);
    CloseHandle(olderThread);
    onNewThread([&] { newer = {draw(), draw()}; });

    EXPECT_EQ(older, (std::vector<int>{41, 18467}));
    EXPECT_EQ(newer, (std::vector<int>{41, 18467}));
    // 12345 * 214013 + 2531011 = 2644521496 (mod 2^32); bits 16..30 give 7584.
    EXPECT_EQ(seeded, 7584);
    // The other threads' draws left this thread's state alone.
    EXPECT_EQ(draw(), 19164);
    CloseHandle(go);
    FreeLibrary(probe);
}

// Threads that drew numbers may end before or after the library goes away.
TEST_F(LoadedPlugin, ThreadsComeAndGoAroundLoadAndUnload) {
    plugin->initialize();
    ASSERT_EQ(plugin->loadSettings(file("absent.ini").c_str()), 1);
    for (int i = 0; i < 32; ++i) onNewThread([&] { fullPictureFrames(1); });

    // This thread draws, then outlives the library.
    HANDLE drawn = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE finish = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::function<void()> work = [&] {
        fullPictureFrames(1);
        SetEvent(drawn);
        WaitForSingleObject(finish, INFINITE);
    };
    HANDLE thread = startThread(work);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(drawn, INFINITE);
    ASSERT_TRUE(FreeLibrary(module));
    module = nullptr;
    SetEvent(finish);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(drawn);
    CloseHandle(finish);

    // Loaded again, the module starts from zero: before any settings the
    // full picture is drawn, not the test view.
    module = LoadLibraryA(pluginPath());
    ASSERT_NE(module, nullptr);
    plugin = lookUp(SKELMIR_QUERY_MODULE_NAME)();
    ASSERT_EQ(plugin->loadSettings(SKELMIR_FIXTURE_DIR "/testmode_on.ini"), 1);
    FreeLibrary(module);
    module = LoadLibraryA(pluginPath());
    ASSERT_NE(module, nullptr);
    plugin = lookUp(SKELMIR_QUERY_MODULE_NAME)();
    plugin->initialize();
    Frame frame = blankFrame(64, 48, 64);
    AudioFrame silence;
    std::memset(&silence, 0, sizeof silence);
    EXPECT_EQ(plugin->render(frame.pixels.data(), 64, 48, 64, &silence), 1);
    EXPECT_NE(frame.pixels[0 + 24 * 64], kAxis) << "a fresh load still held the test view of the last one";
}

}  // namespace
