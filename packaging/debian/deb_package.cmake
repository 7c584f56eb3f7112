# The Debian package: skelmir, its plug-in, the GStreamer element (in
# GStreamer's plugin folder), manual pages made from its own --help, shell
# completion, a desktop entry with an icon drawn by the plug-in's test view,
# and the documents Debian asks for. Depends comes from the
# libraries the binaries link (dpkg-shlibdeps) plus the programs skelmir runs.
include(GNUInstallDirs)

set(SKELMIR_PACKAGE_MAINTAINER "The Skelmir developers <skelmir@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
# The date of the changelog entry: the day of configuring, or of
# SOURCE_DATE_EPOCH when set; midnight, so that it does not change with
# every configure run.
string(TIMESTAMP SKELMIR_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)

set(pkg_bin ${CMAKE_CURRENT_BINARY_DIR})
set(pkg_src ${CMAKE_CURRENT_SOURCE_DIR})
set(plugin_file ${CMAKE_INSTALL_PREFIX}/${SKELMIR_PLUGIN_INSTALL_DIR}/Skelmir.svp)

# Manual pages: skelmir(1) and skelmir-COMMAND(1) for every command the
# program lists, made after each build of it. The folder is installed whole,
# so new commands need no edit here.
find_program(SKELMIR_HELP2MAN help2man)
if(SKELMIR_HELP2MAN)
  add_custom_command(OUTPUT ${pkg_bin}/man/pages.stamp
    COMMAND ${pkg_src}/man/man-pages.sh $<TARGET_FILE:skelmir> ${PROJECT_VERSION} ${pkg_bin}/man ${plugin_file}
    DEPENDS skelmir ${pkg_src}/man/man-pages.sh ${pkg_src}/man/help-for-man.sh
            ${pkg_src}/completion/skelmir.bash
    COMMENT "Manual pages from skelmir --help"
    VERBATIM)
  set(man_pages ${pkg_bin}/man/pages.stamp)
  install(DIRECTORY ${pkg_bin}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1.gz")
else()
  message(WARNING "help2man not found: no manual pages, and the package target will refuse to run "
                  "(scripts/setup.sh installs help2man)")
endif()

# The icon: the test view of one recipe at each size, drawn by the plug-in
# just built, from a settings file of defaults in the build folder (the
# user's own is never read).
set(icon_recipe 444444444)
set(icon_sizes 32 48 64 128 256)
set(icon_commands
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_bin}/icons
  COMMAND $<TARGET_FILE:skelmir> settings --force ${pkg_bin}/icons/defaults.ini)
set(icon_files)
foreach(size IN LISTS icon_sizes)
  set(icon ${pkg_bin}/icons/${size}x${size}/skelmir.png)
  list(APPEND icon_files ${icon})
  list(APPEND icon_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_bin}/icons/${size}x${size}
    COMMAND $<TARGET_FILE:skelmir> shape --settings ${pkg_bin}/icons/defaults.ini --recipe ${icon_recipe}
            --size ${size}x${size} -o ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${icon_files} ${icon_commands}
  DEPENDS skelmir skelmir_plugin
  COMMENT "Icons from the test view of recipe ${icon_recipe}"
  VERBATIM)

# Documents, compressed as Debian policy asks (gzip -9n: no name, no time).
configure_file(${pkg_src}/debian/changelog.in ${pkg_bin}/doc/changelog @ONLY)
set(doc_files)
foreach(doc IN ITEMS ${PROJECT_SOURCE_DIR}/README.md ${pkg_bin}/doc/changelog)
  get_filename_component(name ${doc} NAME)
  set(gz ${pkg_bin}/doc/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${doc} ${gz}
    DEPENDS ${doc}
    VERBATIM)
  list(APPEND doc_files ${gz})
endforeach()
install(FILES ${doc_files} ${pkg_src}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skelmir)

add_custom_target(skelmir_package_files ALL DEPENDS ${man_pages} ${icon_files} ${doc_files})

install(FILES ${pkg_src}/completion/skelmir.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME skelmir)
install(FILES ${pkg_src}/desktop/skelmir.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SKELMIR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Skelmir is a visual plug-in for music players: Skelmir.svp draws fractal
point clouds, built by iterated affine maps from recipes in a settings file,
as bass bursts and spinning flares.

The skelmir program loads the plug-in the way a player does: it renders a
song to a video (H.264, H.265, VP9, AV1, ProRes, PNG frames; upload presets,
loudness, titles, transparency), plays it in a window with the
visuals, shows what the plug-in sees of a track, and draws the shape of a
recipe for designing new ones.

The GStreamer element skelmirvis brings the same pictures to players built
on GStreamer (as playbin's visualization) and to gst-launch-1.0 pipelines.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Video is encoded in the program by FFmpeg's libraries and titles are
# shaped by libraqm (both found by SHLIBDEPS); titles are drawn with DejaVu
# Sans Bold from this package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# Stripped as Debian strips (dh_strip). CPack's own dbgsym package is left
# out: its md5sums name the staging folder's paths.
set(CPACK_PRE_BUILD_SCRIPTS ${pkg_src}/debian/strip_like_debian.cmake)
set(CPACK_SKELMIR_STRIP ${CMAKE_STRIP})
# CPack would add maintainer scripts that run ldconfig, because the plug-in
# is a shared object under /usr/lib; but it is skelmir's own, outside the
# linker's path. Naming scripts that do not exist keeps CPack from writing
# its own, and none are shipped.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_bin}/no-maintainer-scripts/postinst
                                       ${pkg_bin}/no-maintainer-scripts/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Checked by cpack before it builds anything.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_checks.cmake)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/cpack_checks.cmake CONTENT [[
set(help2man "@SKELMIR_HELP2MAN@")
if(NOT help2man)
  message(FATAL_ERROR "The package needs its manual pages: install help2man (scripts/setup.sh does) and build again")
endif()
]] @ONLY)
