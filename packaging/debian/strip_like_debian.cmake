# Run by cpack on the staged files before it packs them: strips every ELF
# file as dh_strip does. Programs lose their symbols and debug info, shared
# objects (the plug-in) everything not needed to load them, and both the
# .comment and .note sections. The build folder keeps the unstripped files,
# with the same build IDs, for reading crash reports.
set(strip "${CPACK_SKELMIR_STRIP}")
find_program(file_tool NAMES file REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C "${file_tool}" -b "${path}" OUTPUT_VARIABLE kind)
  if(NOT kind MATCHES "^ELF")
    continue()
  endif()
  set(how --remove-section=.comment --remove-section=.note)
  if(kind MATCHES "shared object")
    list(APPEND how --strip-unneeded)
  endif()
  execute_process(COMMAND "${strip}" ${how} "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${strip} could not strip ${path}")
  endif()
endforeach()
