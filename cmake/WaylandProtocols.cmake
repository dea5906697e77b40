# Client glue for Wayland protocols, generated from their XML by wayland-scanner at build time:
# a header and the interface tables, in a static library of their own so that several targets
# can share one copy of each interface.
#
#   swishy_wayland_protocols(TARGET name XML file.xml ...)
#
# Found once here: libwayland-client (pkg-config) and wayland-scanner (the libwayland-bin package).
# The generated tables are C (include this file at directory scope: it enables C there).
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WaylandClient REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(swishy_wayland_protocols)
  cmake_parse_arguments(ARG "" "TARGET" "XML" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}-glue)
  file(MAKE_DIRECTORY ${dir})
  set(sources)
  foreach(xml ${ARG_XML})
    get_filename_component(name ${xml} NAME_WE)
    get_filename_component(xml ${xml} ABSOLUTE)
    add_custom_command(
      OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}-protocol.c
      DEPENDS ${xml}
      COMMENT "wayland-scanner ${name}"
      VERBATIM)
    list(APPEND sources ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c)
  endforeach()
  add_library(${ARG_TARGET} STATIC ${sources})
  target_include_directories(${ARG_TARGET} PUBLIC ${dir})
  target_link_libraries(${ARG_TARGET} PUBLIC PkgConfig::WaylandClient)
  set_target_properties(${ARG_TARGET} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
