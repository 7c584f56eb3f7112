# Runs the scenario program of the Linux build and of the Windows build (under
# wine) and fails unless they print the same lines.
#
# Lines starting "(format) " show how a file is laid out; where only they
# differ the difference is reported, not failed.
#
# Lines listed in DEPARTURES are cases where wine's profile functions depart
# from the documented Windows behaviour: there the Linux line must equal the
# documented line given in that file, and wine's own line is only reported.
cmake_minimum_required(VERSION 3.25)

set(linux_program ${LINUX_BUILD}/tests/parity/skelmir_parity)
set(linux_plugin ${LINUX_BUILD}/Skelmir.svp)
foreach(needed IN ITEMS ${linux_program} ${linux_plugin})
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "${needed} is missing: build the Linux preset first "
                        "(cmake --preset default && cmake --build --preset default)")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/linux ${WORK}/windows)
if(MODE STREQUAL "frames")
  set(linux_args frames ${linux_plugin} ${WORK}/linux)
  set(windows_args frames ${WINDOWS_PLUGIN} ${WORK}/windows)
else()
  set(linux_args profile ${WORK}/linux)
  set(windows_args profile ${WORK}/windows)
endif()

execute_process(COMMAND ${linux_program} ${linux_args}
                OUTPUT_FILE ${WORK}/linux.txt RESULT_VARIABLE linux_rc)
execute_process(COMMAND ${WINE_RUN} ${WINE_PREFIX} ${WINDOWS_PROGRAM} ${windows_args}
                OUTPUT_FILE ${WORK}/windows.txt RESULT_VARIABLE windows_rc)
if(NOT linux_rc EQUAL 0 OR NOT windows_rc EQUAL 0)
  message(FATAL_ERROR "scenario program failed: Linux ${linux_rc}, Windows ${windows_rc}")
endif()

file(STRINGS ${WORK}/linux.txt linux_lines)
file(STRINGS ${WORK}/windows.txt windows_lines)

# Documented results where wine departs: "<line prefix>\t<documented line>".
set(documented_keys "")
if(EXISTS ${DEPARTURES})
  file(STRINGS ${DEPARTURES} departures REGEX "^[^#]")
  foreach(entry IN LISTS departures)
    string(FIND "${entry}" "\t" tab)
    string(SUBSTRING "${entry}" 0 ${tab} key)
    math(EXPR rest "${tab} + 1")
    string(SUBSTRING "${entry}" ${rest} -1 line)
    list(APPEND documented_keys "${key}")
    set("documented_${key}" "${line}")
  endforeach()
endif()

list(LENGTH linux_lines linux_count)
list(LENGTH windows_lines windows_count)
if(NOT linux_count EQUAL windows_count)
  message(SEND_ERROR "Linux printed ${linux_count} lines, Windows ${windows_count}")
endif()
set(differences 0)
set(notes "")  # one text, not a list: the lines hold semicolons
math(EXPR last "${linux_count} - 1")
if(windows_count LESS linux_count)
  math(EXPR last "${windows_count} - 1")
endif()
foreach(i RANGE 0 ${last})
  list(GET linux_lines ${i} l)
  list(GET windows_lines ${i} w)
  set(expected "${w}")
  foreach(key IN LISTS documented_keys)
    string(FIND "${w}" "${key}" at)
    if(at EQUAL 0)
      set(expected "${documented_${key}}")
      if(w STREQUAL expected)
        string(APPEND notes "wine now behaves as Windows does: ${w}\n")
      else()
        string(APPEND notes "wine departs from Windows:\n    wine:    ${w}\n    Windows: ${expected}\n")
      endif()
    endif()
  endforeach()
  if(NOT l STREQUAL expected AND l MATCHES "^\\(format\\) " AND w MATCHES "^\\(format\\) ")
    # Same entries, laid out differently: reported, not a failure.
    string(APPEND notes "layout differs:\n    linux:   ${l}\n    windows: ${w}\n")
  elseif(NOT l STREQUAL expected)
    math(EXPR differences "${differences} + 1")
    if(differences LESS_EQUAL 40)
      message("line ${i}:\n  linux:   ${l}\n  windows: ${expected}")
    endif()
  endif()
endforeach()
if(notes)
  message("${notes}")
endif()
if(differences GREATER 0)
  message(FATAL_ERROR "${differences} of ${linux_count} lines differ (outputs in ${WORK})")
endif()
message(STATUS "${linux_count} lines identical on Linux and Windows")
