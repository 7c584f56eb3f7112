# The skelmir application is built as stages, one static library per folder
# of host/, each allowed to include only the stages it links. A stage's
# headers are reachable through an include tree of its own in the build
# folder (build/include/<stage>/host/<stage> links to host/<stage>), and the
# repository root is no include folder of any stage, so an #include that
# runs back up the stages fails to compile.

# skelmir_stage(<name> SOURCES <files>... [PUBLIC <libs>...] [PRIVATE <libs>...])
#   Defines skelmir_<name> from host/<name>/. Stages are position-independent:
#   the GStreamer element (gst/) links them into a shared library.
function(skelmir_stage name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  set(target skelmir_${name})
  add_library(${target} STATIC ${arg_SOURCES})
  skelmir_include_tree(${target} ${name} host/${name})
  target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  skelmir_host_options(${target})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# skelmir_include_tree(<target> <tree> <path>...)
#   Makes each path of the source tree (a folder or a file) includable as
#   "<path>" by <target> and what links it, and nothing else of the tree.
function(skelmir_include_tree target tree)
  set(root ${PROJECT_BINARY_DIR}/include/${tree})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
