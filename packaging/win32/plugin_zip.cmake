# The release zip of the Windows plug-in, skelmir-plugin-win32-VERSION.zip:
# Skelmir.svp (stripped), a short README.txt and the licence, LICENSE.txt,
# both with Windows line ends, left in the build folder by the package
# target.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# The import library stays out: nothing links against a plug-in.
install(TARGETS skelmir_plugin RUNTIME DESTINATION . ARCHIVE DESTINATION lib COMPONENT import EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME skelmir-plugin-win32-${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
