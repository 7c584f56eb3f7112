// Which vector paths the renderer takes: whether the processor has what
// they need (the attributes that build them are in platform/cpu_target.h).
#pragma once

#include "platform/cpu_target.h"

namespace skelmir {

// True when AVX2 instructions may be used (processor and system agree).
// Worked out on first use, so that load-time constants may ask for it.
bool cpuHasAvx2();

// True when AVX-512 F and VL instructions may be used.
bool cpuHasAvx512();

// cpuHasAvx2() and cpuHasAvx512(), read once when the module is loaded, for
// the drawing code to test on every call; false where the path is not built.
extern const bool kHaveAvx2;
extern const bool kHaveAvx512;

}  // namespace skelmir
