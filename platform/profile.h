// The profile-string functions behind the settings file. On Windows they are
// the system's own; elsewhere profile_posix.cpp provides them with the same
// names, parameters, results and file semantics.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

extern "C" {

// Copies the value of key in section of the file at path into buffer, cut to
// size - 1 characters and NUL-terminated; the default (NULL reads as "")
// less its trailing spaces where the file, section or key is absent.
// Returns the characters copied, NUL not counted.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                       std::uint32_t size, const char* path);

// Sets key in section of the file at path to value, creating the file, the
// section or the key where missing and keeping every other byte of the file.
// Returns nonzero on success, 0 when nothing could be written.
int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);
}
#endif
