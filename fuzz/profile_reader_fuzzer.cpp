// Arbitrary file contents through the portable profile reader and writer.
#include <cstring>

#include "fuzz_file.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using skelmir::fuzz::scratchPath;
    skelmir::fuzz::writeScratch(data, size);
    const char* path = scratchPath().c_str();
    static const char* const keys[] = {"W1", "SET1", "TESTMODE", "TESTSET", "", "=", ";x"};
    static const char* const sections[] = {"Skelmir Arc", "skelmir arc", "", "a"};
    char buffer[1024];
    for (const char* section : sections) {
        for (const char* key : keys) {
            for (std::uint32_t bufferSize : {1u, 2u, 10u, 1024u}) {
                const std::uint32_t n = GetPrivateProfileStringA(section, key, "default", buffer, bufferSize, path);
                if (n >= bufferSize || std::strlen(buffer) != n) __builtin_trap();
            }
        }
    }
    // A write then a read of the same key gives the value back.
    WritePrivateProfileStringA("Skelmir Arc", "SET3", "123456789", path);
    GetPrivateProfileStringA("Skelmir Arc", "SET3", "", buffer, sizeof buffer, path);
    if (std::strcmp(buffer, "123456789") != 0) __builtin_trap();
    return 0;
}
