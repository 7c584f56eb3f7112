/*
 * Pins the binary layout of the two structs that host and plug-in share, and the contents of the
 * descriptor that QueryModule returns. The layout tests need only offsets and sizes; the last test
 * calls into the module.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "plugin/entry_points.h"
#include "plugin/plugin_abi.h"

namespace {

TEST(Abi, AudioFrameLayout) {
    EXPECT_EQ(offsetof(AudioFrame, positionMs), 0u);
    EXPECT_EQ(offsetof(AudioFrame, waveform), 4u);
    EXPECT_EQ(offsetof(AudioFrame, spectrum), 1028u);
    // The end of the first channel's row is where the second begins: 1028 + 256 = 1284. Another
    // 256 bytes give 1540, so no padding may follow.
    EXPECT_EQ(offsetof(AudioFrame, spectrum) + sizeof(AudioFrame{}.spectrum[0]), 1284u);
    EXPECT_EQ(sizeof(AudioFrame), 1540u);
    EXPECT_TRUE(std::is_standard_layout_v<AudioFrame>);
}

TEST(Abi, DescriptorFieldsInHostOrder) {
    // The host finds fields by position: version, name, requirements, then the
    // four entry points, each one word wide on 32-bit hosts.
    EXPECT_EQ(offsetof(PluginDescriptor, version), 0u);
    // The pointer's alignment moves name from offset 4 to 8 when pointers are 8 bytes wide.
    EXPECT_EQ(offsetof(PluginDescriptor, name), alignof(void*) > 4 ? 8u : 4u);
    EXPECT_LT(offsetof(PluginDescriptor, name), offsetof(PluginDescriptor, requirements));
    EXPECT_LT(offsetof(PluginDescriptor, requirements), offsetof(PluginDescriptor, initialize));
    EXPECT_EQ(offsetof(PluginDescriptor, render) - offsetof(PluginDescriptor, initialize), sizeof(void*));
    EXPECT_EQ(offsetof(PluginDescriptor, saveSettings) - offsetof(PluginDescriptor, render), sizeof(void*));
    EXPECT_EQ(offsetof(PluginDescriptor, loadSettings) - offsetof(PluginDescriptor, saveSettings), sizeof(void*));
    // Seven fields of four bytes: nothing may follow loadSettings.
    if (sizeof(void*) == 4) EXPECT_EQ(sizeof(PluginDescriptor), 28u);
}

TEST(Abi, QueryModuleGivesTheOneDescriptor) {
    const PluginDescriptor* descriptor = QueryModule();
    EXPECT_EQ(descriptor, QueryModule());
    EXPECT_EQ(descriptor->version, 0);
    EXPECT_STREQ(descriptor->name, "Skelmir Arc");
    EXPECT_EQ(descriptor->requirements, 6u);
    // Swapped entries with the same signature would still compile, so the addresses are compared.
    EXPECT_EQ(descriptor->initialize, &initialize);
    EXPECT_EQ(descriptor->render, &render);
    EXPECT_EQ(descriptor->saveSettings, &saveSettings);
    EXPECT_EQ(descriptor->loadSettings, &loadSettings);
}

}  // namespace
