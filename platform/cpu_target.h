// The attributes that build a function for a vector instruction set, shared
// by the renderer and the host's per-pixel loops. Only attributes: which
// paths the processor may take is render/cpu_features.h's business.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(SKELMIR_NO_AVX2)
// Defining SKELMIR_NO_AVX2 leaves the paths out, to test the others.
// Functions built for AVX2 with SKELMIR_AVX2, called only when kHaveAvx2
// says so. Vector and scalar instructions round every operation alike, and
// no fused multiply-add is enabled, so both paths give the same results.
#define SKELMIR_HAVE_AVX2_PATH 1
#define SKELMIR_AVX2 __attribute__((target("avx2")))
#if defined(__x86_64__)
// The dot placement also has an AVX-512 path (F and VL), on the same terms.
// The 32-bit build keeps to AVX2, whose path its tests then cover on
// processors that have both.
#define SKELMIR_HAVE_AVX512_PATH 1
#define SKELMIR_AVX512 __attribute__((target("avx2,avx512f,avx512vl")))
#endif
#endif

// For the small helpers of the pixel loops: inlined into every caller
// whatever the compiler's estimate, so the loops are built whole and, inside
// a function built for AVX2, for AVX2.
#if defined(__GNUC__)
#define SKELMIR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define SKELMIR_ALWAYS_INLINE inline
#endif

// A function built twice, plain and for AVX2, the better one picked by the
// loader when the program starts (GNU indirect functions, so GCC for x86-64
// only; elsewhere the plain one alone).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SKELMIR_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define SKELMIR_CLONES_AVX2
#endif
