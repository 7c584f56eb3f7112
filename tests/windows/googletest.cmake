# GoogleTest for the cross build: compiled from the sources Debian's
# googletest package installs, with the cross compiler, under the same
# target names that find_package(GTest) gives on Linux.
set(SKELMIR_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources for the cross build")
if(NOT EXISTS ${SKELMIR_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${SKELMIR_GOOGLETEST_SOURCE_DIR}: "
                      "install Debian's googletest package (scripts/setup.sh --windows)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Windows' own threads and mutexes, not winpthread's.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${SKELMIR_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
