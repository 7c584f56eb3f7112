# Fails if the module's code does rounding arithmetic on the x87 unit, whose
# extended precision would change the clouds' last bits. Exact operations are
# allowed: loads and stores (how 32-bit x86 returns a double), sign changes,
# comparisons, and loading a 64-bit integer, which has no SSE2 instruction and
# is rounded once, to nearest, when stored as a double, as SSE2 would.
#   cmake -DCODE=libskelmir_module.a -DOBJDUMP=i686-w64-mingw32-objdump -P check_sse2.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${CODE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d failed on ${CODE}")
endif()
# Arithmetic that rounds its result. (Stores to integers are left alone: the
# compiler sets the rounding it needs around them.)
set(rounding "^f(i?(add|sub|subr|mul|div|divr)p?[sl]?|sqrt|prem1?|rndint|scale|sin|cos|sincos|ptan|patan|yl2x|yl2xp1|2xm1)$")
string(REGEX MATCHALL "\n[ \t]*[0-9a-f]+:[ \t]+f[a-z0-9]*" instructions "${dump}")
set(found "")
foreach(line IN LISTS instructions)
  string(REGEX REPLACE ".*[ \t](f[a-z0-9]*)$" "\\1" mnemonic "${line}")
  if(mnemonic MATCHES "${rounding}" AND NOT mnemonic IN_LIST found)
    list(APPEND found ${mnemonic})
  endif()
endforeach()
string(REGEX MATCHALL "\n[ \t]*[0-9a-f]+:[ \t]+(addsd|subsd|mulsd|divsd|sqrtsd|cvttsd2si|cvtsi2sd)" sse2 "${dump}")
list(LENGTH sse2 sse2_count)
if(found)
  string(REPLACE ";" ", " found "${found}")
  # On one line of its own: CMake wraps an error's text at the width of the
  # terminal, wherever the path happens to end.
  message(STATUS "x87 arithmetic: ${found}")
  message(FATAL_ERROR "${CODE} computes on the x87 unit: ${found}")
endif()
message(STATUS "${CODE}: no x87 arithmetic; ${sse2_count} SSE2 double instructions")
