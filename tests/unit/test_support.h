// Small fixtures shared by the unit tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/base/temp_dir.h"
#include "plugin/plugin_state.h"

namespace skelmir::test {

// A zeroed state record, as the module holds it right after load.
std::unique_ptr<PluginState> freshState();

// The program's own temporary folder.
using host::TempDir;

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Which end of a GuardedBuffer touches the inaccessible page.
enum class GuardSide { after, before };

// A pixel buffer of height rows of pitch pixels whose last pixel is followed
// directly by an inaccessible page (or, with GuardSide::before, whose first
// pixel directly follows one), so any write past that end faults. Every
// pixel starts as `fill`.
class GuardedBuffer {
public:
    GuardedBuffer(int width, int height, int pitch, std::uint32_t fill = 0, GuardSide side = GuardSide::after);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    std::uint32_t* pixels() const { return pixels_; }
    std::uint32_t& at(int x, int y) const { return pixels_[x + static_cast<std::int64_t>(y) * pitch_]; }
    std::size_t pixelCount() const { return count_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::uint32_t* pixels_ = nullptr;
    std::size_t count_ = 0;
    int width_, height_, pitch_;
};

// FNV-1a over the bytes of a pixel buffer, for golden values.
std::uint64_t hashPixels(const std::uint32_t* pixels, std::size_t count);

}  // namespace skelmir::test
