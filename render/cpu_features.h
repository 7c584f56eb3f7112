// What the processor offers beyond the baseline the module is built for.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(SKELMIR_NO_AVX2)
// Defining SKELMIR_NO_AVX2 leaves the paths out, to test the others.
// Functions built for AVX2 with __attribute__((target("avx2"))), called only
// when cpuHasAvx2() says so. Vector and scalar instructions round every
// operation alike, and no fused multiply-add is enabled, so both paths give
// the same results.
#define SKELMIR_HAVE_AVX2_PATH 1
#if defined(__x86_64__)
// The dot placement also has an AVX-512 path (F and VL), on the same terms.
// The 32-bit build keeps to AVX2, whose path its tests then cover on
// processors that have both.
#define SKELMIR_HAVE_AVX512_PATH 1
#endif
#endif

namespace skelmir {

// True when AVX2 instructions may be used (processor and system agree).
bool cpuHasAvx2();

// True when AVX-512 F and VL instructions may be used.
bool cpuHasAvx512();

}  // namespace skelmir
