// What the processor offers beyond the baseline the module is built for.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(SKELMIR_NO_AVX2)
// Defining SKELMIR_NO_AVX2 leaves the paths out, to test the others.
// Functions built for AVX2 with __attribute__((target("avx2"))), called only
// when cpuHasAvx2() says so. Vector and scalar instructions round every
// operation alike, and no fused multiply-add is enabled, so both paths give
// the same results.
#define SKELMIR_HAVE_AVX2_PATH 1
#endif

namespace skelmir {

// True when AVX2 instructions may be used (processor and system agree).
bool cpuHasAvx2();

}  // namespace skelmir
