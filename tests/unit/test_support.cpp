/*
 * Supplies the unit tests with zeroed plugin states, byte-exact file access, pixel hashes and
 * pixel buffers that border on an inaccessible page. A GuardedBuffer maps whole pages, protects
 * the first or last one and places the pixels directly against it, so a stray write across that
 * edge faults at once. The destructor releases the whole mapping.
 */
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "web/frame_hash.h"

namespace skelmir::test {

std::unique_ptr<PluginState> freshState() {
    auto state = std::make_unique<PluginState>();
    // Clears padding bytes as well, which matters to tests that compare whole records with memcmp.
    std::memset(state.get(), 0, sizeof(PluginState));
    return state;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends and zero bytes exactly as given, and trunc drops any earlier
    // content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

GuardedBuffer::GuardedBuffer(int width, int height, int pitch, std::uint32_t fill, GuardSide side)
    : width_(width), height_(height), pitch_(pitch) {
    // The host guarantees (height - 1) * pitch + width pixels; give exactly that.
    count_ = static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(width);
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
#else
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    const std::size_t bytes = count_ * sizeof(std::uint32_t);
    // Rounds up to whole pages. For 64 x 48 with pitch 64, 3072 pixels take 12288 bytes: three
    // pages of 4096, plus one for the guard.
    const std::size_t dataPages = (bytes + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    char* guard = nullptr;
#ifdef _WIN32
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping_ == nullptr) throw std::runtime_error("VirtualAlloc failed");
    guard = static_cast<char*>(mapping_) + (side == GuardSide::after ? dataPages * page : 0);
    DWORD previous;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &previous)) {
        throw std::runtime_error("VirtualProtect failed");
    }
#else
    mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    guard = static_cast<char*>(mapping_) + (side == GuardSide::after ? dataPages * page : 0);
    if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
#endif
    // The unused rest of the data pages lies at the end away from the guard. With 4096-byte pages,
    // a single pixel before the guard starts at offset 4092.
    pixels_ = reinterpret_cast<std::uint32_t*>(side == GuardSide::after ? guard - bytes : guard + page);
    for (std::size_t i = 0; i < count_; ++i) pixels_[i] = fill;
}

GuardedBuffer::~GuardedBuffer() {
#ifdef _WIN32
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, while munmap needs the
    // stored length.
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingSize_);
#endif
}

// The same hash the web page compares its frames by.
std::uint64_t hashPixels(const std::uint32_t* pixels, std::size_t count) { return web::frameHash(pixels, count); }

}  // namespace skelmir::test
