# The web build: Debian's emscripten package (em++, its libc and libc++, and
# binaryen), nothing fetched. Used by the preset `web`.
set(SKELMIR_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten is installed")
if(NOT EXISTS ${SKELMIR_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "No emscripten at ${SKELMIR_EMSCRIPTEN_ROOT}: install Debian's emscripten "
                      "and node-acorn packages (scripts/setup.sh --web)")
endif()

# The module's options key 32-bit x86 settings (SSE2 doubles) on the
# processor name, which emscripten would otherwise give as x86.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(${SKELMIR_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript optimiser loads acorn, which Debian's node-acorn installs
# under /usr/share/nodejs; node from elsewhere does not look there.
set(SKELMIR_NODE_PATH /usr/share/nodejs CACHE PATH "Where node finds acorn for emcc")
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=${SKELMIR_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${SKELMIR_NODE_PATH})

# What this emscripten's C++ library lacks, filled in ahead of every C++
# source of the build.
get_filename_component(_skelmir_source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CXX_FLAGS_INIT "-include ${_skelmir_source_dir}/web/compat/libcxx_gaps.h")
