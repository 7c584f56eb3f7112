// The loader's errors, each naming the file and the problem: files that are
// not plug-ins, plug-in files damaged or built for another system, and
// plug-ins whose descriptor a host must not call.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/base/host_error.h"
#include "host/session/plugin_loader.h"
#include "host/session/plugin_session.h"
#include "host_test_support.h"

using namespace skelmir::host;

namespace {

TEST(PluginLibrary, LoadsTheRealPlugin) {
    PluginLibrary library(SKELMIR_PLUGIN);
    EXPECT_STREQ(library.descriptor().name, "Skelmir Arc");
    EXPECT_EQ(library.descriptor().requirements, 6u);
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A copy of the real plug-in file changed by `change`, written to `path`.
std::string damagedCopy(const std::string& path, const std::function<void(std::string&)>& change) {
    std::string bytes = readBytes(SKELMIR_PLUGIN);
    change(bytes);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Sets the little-endian field of `size` bytes at `offset` of an ELF header.
void setField(std::string& bytes, std::size_t offset, std::size_t size, std::uint64_t value) {
    for (std::size_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(PluginLibrary, RefusesFilesThatAreNotPlugins) {
    hosttest::TempDir folder;
    const std::string text = folder.file("text.svp");
    std::ofstream(text) << "not a library\n";
    const std::string empty = folder.file("empty.svp");
    std::ofstream{empty};
    const std::string dll = folder.file("windows.svp");
    std::ofstream(dll, std::ios::binary) << "MZ" << std::string(200, '\0');
    const std::size_t whole = readBytes(SKELMIR_PLUGIN).size();
    auto cut = [&](std::size_t size) {
        return damagedCopy(folder.file("cut" + std::to_string(size) + ".svp"),
                           [size](std::string& b) { b.resize(size); });
    };
    const std::string bad = BAD_PLUGIN_DIR;
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {folder.file("missing.svp"), "No such file"},
        {folder.path(), "it is a folder, not a plug-in file"},
        {text, "not a plug-in file (not a shared library)"},
        {empty, "not a plug-in file (not a shared library)"},
        {dll, "a Windows plug-in file (a DLL)"},
        // Cut short anywhere: the dynamic loader would map pages past the
        // end of the file, and the first touch of one is SIGBUS.
        {cut(40), "damaged or cut short: its ELF header should reach byte 64, but the file holds 40 bytes"},
        {cut(200), "damaged or cut short: its program headers should reach byte"},
        {cut(2000), "damaged or cut short: its segment"},
        {cut(20000), "damaged or cut short: its segment"},
        {cut(whole / 2), "damaged or cut short"},
        {cut(whole - 100), "damaged or cut short: its section headers should reach byte"},
        // Whole, but not for this build.
        {damagedCopy(folder.file("class.svp"), [](std::string& b) { b[4] = 1; }),
         "built for 32-bit systems, and this skelmir is 64-bit"},
        {damagedCopy(folder.file("machine.svp"), [](std::string& b) { setField(b, 18, 2, 2); }),
         "built for another processor (ELF machine 2)"},
        {damagedCopy(folder.file("program.svp"), [](std::string& b) { setField(b, 16, 2, 2); }),
         "not a plug-in file (an ELF program, not a shared library)"},
        // Section headers said to start ten bytes before the end.
        {damagedCopy(folder.file("sections.svp"), [](std::string& b) { setField(b, 40, 8, b.size() - 10); }),
         "damaged or cut short: its section headers should reach byte"},
        // Plug-ins that are not quite ones.
        {bad + "/bad_no_query_module.svp", "exports no QueryModule"},
        {bad + "/bad_null_descriptor.svp", "QueryModule gave no descriptor"},
        {bad + "/bad_null_render.svp", "QueryModule gave no render entry point"},
        {bad + "/bad_version3.svp", "its descriptor has version 3, and this host reads version 0 only"},
        {bad + "/bad_requirements.svp",
         "it asks the host for requirements 0x16, and this host meets those of 0x6 only"},
    };
    for (const auto& c : cases) {
        try {
            PluginLibrary library(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const HostError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.path), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_EQ(e.exitCode(), kExitFailure);
        }
    }
}

}  // namespace

namespace {

// Two plug-ins of one file keep their own shapes: each library is a copy of
// its own, as a show of designs drawing two at once needs.
TEST(PluginLibrary, TwoOfOneFileKeepTheirOwnShapes) {
    hosttest::TempDir folder;
    const std::string first = folder.file("first.ini"), second = folder.file("second.ini");
    std::ofstream(first) << "[Skelmir Arc]\nTESTMODE=1\nTESTSET=111111111\n";
    std::ofstream(second) << "[Skelmir Arc]\nTESTMODE=1\nTESTSET=777777777\n";
    auto draw = [](const PluginSession& s) {
        std::vector<std::uint32_t> pixels(160 * 120, 0);
        const AudioFrame silence{};
        s.render(pixels.data(), 160, 120, 160, silence);
        return pixels;
    };
    PluginSession a(SKELMIR_PLUGIN);
    a.loadSettingsFile(first);
    const std::vector<std::uint32_t> alone = draw(a);
    PluginSession b(SKELMIR_PLUGIN);
    b.loadSettingsFile(second);
    EXPECT_NE(draw(b), alone);
    EXPECT_EQ(draw(a), alone) << "the second plug-in changed the first one's shapes";
}

}  // namespace
