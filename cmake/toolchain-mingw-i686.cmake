# Cross build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32).
#
# The posix threading flavour of the compiler gives std::thread and friends;
# everything is linked statically (libgcc, libstdc++, winpthread), so the
# plug-in file and the test programs need no DLL beyond Windows' own.
# Programs built here run through wine (see wine-run.sh) as the
# cross-compiling emulator, so CTest runs them like native tests.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(SKELMIR_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${SKELMIR_MINGW_TRIPLE}-gcc-posix ${SKELMIR_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SKELMIR_MINGW_TRIPLE}-g++-posix ${SKELMIR_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${SKELMIR_MINGW_TRIPLE}-windres REQUIRED)
find_program(SKELMIR_MINGW_OBJDUMP NAMES ${SKELMIR_MINGW_TRIPLE}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${SKELMIR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No run-time DLLs of the compiler anywhere.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Each build folder gets its own wine prefix, created on first use.
if(NOT SKELMIR_WINEPREFIX)
  set(SKELMIR_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${SKELMIR_WINEPREFIX}")
