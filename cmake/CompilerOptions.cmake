# Options shared by every target of the module.
#
# Exactness: doubles are rounded after every operation, so no fused
# multiply-add (-ffp-contract=off) and never -ffast-math. On 32-bit x86 the
# x87 unit's extended precision would change results, so doubles go to SSE2.

function(skelmir_module_options target)
  target_compile_options(${target} PRIVATE
    $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion>)
  skelmir_exact_fp(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
endfunction()

function(skelmir_exact_fp target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()

# Sanitizer builds (presets asan and fuzz): every target, module, plug-in
# file, host and tests alike, so a report anywhere stops the run.
set(SKELMIR_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
if(SKELMIR_SANITIZE)
  set(_skelmir_sanitize_flags
    -fsanitize=${SKELMIR_SANITIZE}
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  if(SKELMIR_SANITIZE MATCHES "undefined")
    list(APPEND _skelmir_sanitize_flags -fsanitize=float-cast-overflow)
  endif()
  add_compile_options(${_skelmir_sanitize_flags})
  add_link_options(${_skelmir_sanitize_flags})
endif()

# Fuzzing builds instrument every target for coverage, the module included;
# only the fuzz_<name> executables link the fuzzer's main.
option(SKELMIR_BUILD_FUZZERS "Build the libFuzzer targets (clang)" OFF)
if(SKELMIR_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The renderer picks AVX2 paths at run time where the processor has them.
# SKELMIR_NO_AVX2 leaves them out, so a build can test the plain paths too
# (the asan preset does, while default tests the AVX2 ones).
option(SKELMIR_NO_AVX2 "Build the renderer without its AVX2 paths" OFF)
if(SKELMIR_NO_AVX2)
  add_compile_definitions(SKELMIR_NO_AVX2)
endif()

# Warnings of the skelmir application and its tests, set here once.
function(skelmir_host_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
endfunction()
