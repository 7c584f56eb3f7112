// Loads the plug-in file the way a player does: by path, through QueryModule
// alone, knowing nothing of the module's code.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin_abi.h"

namespace {

constexpr std::uint32_t kBackground = 0x01020304u;
constexpr std::uint32_t kPadding = 0xDEADBEEFu;
constexpr std::uint32_t kAxis = 0xFFFF0000u;
constexpr std::uint32_t kPoint = 0xFFAAEEFFu;

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(SKELMIR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        query = reinterpret_cast<SkelmirQueryModuleFn>(dlsym(handle, SKELMIR_QUERY_MODULE_NAME));
        ASSERT_NE(query, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle != nullptr) dlclose(handle);
    }
    void* handle = nullptr;
    SkelmirQueryModuleFn query = nullptr;
};

TEST_F(LoadedPlugin, DescriptorIsStableAndComplete) {
    const PluginDescriptor* first = query();
    const PluginDescriptor* second = query();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->version, 0);
    EXPECT_STREQ(first->name, "Skelmir Arc");
    EXPECT_EQ(first->requirements, 6u);
    EXPECT_NE(first->initialize, nullptr);
    EXPECT_NE(first->render, nullptr);
    EXPECT_NE(first->saveSettings, nullptr);
    EXPECT_NE(first->loadSettings, nullptr);
    // Nothing but QueryModule is visible to the host.
    EXPECT_EQ(dlsym(handle, "initialize"), nullptr);
    EXPECT_EQ(dlsym(handle, "render"), nullptr);
    EXPECT_EQ(dlsym(handle, "GetPrivateProfileStringA"), nullptr);
}

TEST_F(LoadedPlugin, RendersTheTestViewAndLeavesThePaddingAlone) {
    const PluginDescriptor* plugin = query();
    plugin->initialize();
    EXPECT_EQ(plugin->loadSettings(SKELMIR_FIXTURE_DIR "/testmode_on.ini"), 1);

    constexpr int width = 200, height = 100, pitch = 213;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * height, kBackground);
    for (int y = 0; y < height; ++y) {
        for (int x = width; x < pitch; ++x) pixels[x + y * pitch] = kPadding;
    }
    AudioFrame audio;
    std::memset(&audio, 0xFF, sizeof audio);
    EXPECT_EQ(plugin->render(pixels.data(), width, height, pitch, &audio), 1);

    auto at = [&](int x, int y) { return pixels[x + y * pitch]; };
    // Axes on row height / 2 and column width / 10.
    EXPECT_EQ(at(0, 50), kAxis);
    EXPECT_EQ(at(width - 1, 50), kAxis);
    EXPECT_EQ(at(20, 0), kAxis);
    EXPECT_EQ(at(20, height - 1), kAxis);
    // The test cloud of "111111111": point 0 stays at the origin, on the
    // crossing of the axes; the last point, near (0.9976, 0.00016), lands
    // at column 20 + trunc(0.8 * 200 * 0.9976) = 179, row trunc(50 - 0.03) = 49.
    EXPECT_EQ(at(20, 50), kPoint);
    EXPECT_EQ(at(179, 49), kPoint);
    // The shape stays within rows 50 - 200 * 0.14435 = 21.1 .. 50.
    int drawn = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(x, y) == kPoint) {
                ++drawn;
                EXPECT_GE(y, 21);
                EXPECT_LE(y, 50);
            }
        }
    }
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(at(150, 90), kBackground);
    for (int y = 0; y < height; ++y) {
        for (int x = width; x < pitch; ++x) ASSERT_EQ(pixels[x + y * pitch], kPadding) << x << "," << y;
    }

    // The test view draws the same picture again, whatever the audio says.
    std::vector<std::uint32_t> again = pixels;
    std::memset(&audio, 0, sizeof audio);
    plugin->render(again.data(), width, height, pitch, &audio);
    EXPECT_EQ(again, pixels);
}

}  // namespace

namespace {

TEST_F(LoadedPlugin, RendersTheFullPictureByOringIntoTheBuffer) {
    const PluginDescriptor* plugin = query();
    plugin->initialize();
    EXPECT_EQ(plugin->loadSettings("/nonexistent/skelmir-full-picture.ini"), 1);

    constexpr int width = 320, height = 240, pitch = 333;
    auto freshPixels = [&] {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * height, kBackground);
        for (int y = 0; y < height; ++y)
            for (int x = width; x < pitch; ++x) pixels[x + y * pitch] = kPadding;
        return pixels;
    };
    AudioFrame audio;
    std::memset(&audio, 0, sizeof audio);

    // A silent frame draws nothing.
    std::vector<std::uint32_t> pixels = freshPixels();
    EXPECT_EQ(plugin->render(pixels.data(), width, height, pitch, &audio), 1);
    EXPECT_EQ(pixels, freshPixels());

    // A loud one brightens many pixels and only adds bits.
    std::memset(audio.spectrum, 0xFF, sizeof audio.spectrum);
    EXPECT_EQ(plugin->render(pixels.data(), width, height, pitch, &audio), 1);
    int brightened = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < pitch; ++x) {
            const std::uint32_t p = pixels[x + y * pitch];
            if (x >= width) {
                ASSERT_EQ(p, kPadding) << x << "," << y;
            } else {
                ASSERT_EQ(p & kBackground, kBackground) << x << "," << y;
                brightened += p != kBackground;
            }
        }
    }
    EXPECT_GT(brightened, 5000);
}

}  // namespace
