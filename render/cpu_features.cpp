#include "render/cpu_features.h"

namespace skelmir {

namespace {
bool detectAvx2() {
#ifdef SKELMIR_HAVE_AVX2_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
bool detectAvx512() {
#ifdef SKELMIR_HAVE_AVX512_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}
}  // namespace

bool cpuHasAvx2() {
    // Worked out on first use, so that other files' load-time constants may
    // ask for it whatever the order of their initialisation.
    static const bool have = detectAvx2();
    return have;
}

bool cpuHasAvx512() {
    static const bool have = detectAvx512();
    return have;
}

const bool kHaveAvx2 = cpuHasAvx2();
const bool kHaveAvx512 = cpuHasAvx512();

}  // namespace skelmir
