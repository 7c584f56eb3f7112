# Builds TARGET in BUILD_DIR; with EXPECT=fails the build must fail, and for
# the reason meant: HEADER is not found. With EXPECT=builds it must build.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARGET} should build, and does not:\n${output}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} includes ${HEADER}, of a stage above its own, and still builds")
endif()
string(FIND "${output}" "${HEADER}: No such file" found)
if(found LESS 0)
  message(FATAL_ERROR "${TARGET} failed, but not for want of ${HEADER}:\n${output}")
endif()
