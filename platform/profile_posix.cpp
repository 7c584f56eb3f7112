// SCAFFOLD: replaced by the real portable profile reader and writer.
#include <cstring>

#include "platform/profile.h"

extern "C" {
std::uint32_t GetPrivateProfileStringA(const char*, const char*, const char* defaultValue,
                                       char* buffer, std::uint32_t size, const char*) {
    if (size == 0) return 0;
    const char* v = defaultValue ? defaultValue : "";
    std::size_t n = std::strlen(v);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, v, n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}
int WritePrivateProfileStringA(const char*, const char*, const char*, const char*) { return 0; }
}
