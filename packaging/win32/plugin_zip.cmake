# The release zip of the Windows plug-in, skelmir-plugin-win32-VERSION.zip:
# Skelmir.svp (stripped), a short README.txt and LICENSE.txt, both with
# Windows line ends, left in the build folder by the package target.
# LICENSE.txt is the project's LICENSE followed by the notices of the
# compiler's runtime that the DLL holds (it is linked statically).
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
set(licence_parts ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/third-party-notices.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence_parts})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(READ ${CMAKE_CURRENT_LIST_DIR}/third-party-notices.txt notices)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt.in "${licence}\n\n${notices}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt.in ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# The import library stays out: nothing links against a plug-in.
install(TARGETS skelmir_plugin RUNTIME DESTINATION . ARCHIVE DESTINATION lib COMPONENT import EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME skelmir-plugin-win32-${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
