// Included ahead of every source of the web build. Emscripten 3.1.6 ships
// libc++ 13, which lacks std::bit_cast; its compiler has the builtin that
// later libc++ versions implement it with.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
