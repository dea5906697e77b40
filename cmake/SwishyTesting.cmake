# swishy_add_test([NAME] target SOURCES src... LIBS lib... [ENVIRONMENT VAR=value...])
# One GoogleTest executable whose cases CTest lists one by one. Every case runs with Qt's
# offscreen platform and without a session bus, so no display or dbus-daemon is needed.
function(swishy_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_NAME)
    # Also accepted: the target name as the first argument, without NAME.
    list(GET ARG_UNPARSED_ARGUMENTS 0 ARG_NAME)
  endif()
  if(NOT ARG_NAME)
    message(FATAL_ERROR "swishy_add_test: NAME is required")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(env "QT_QPA_PLATFORM=offscreen" "DBUS_SESSION_BUS_ADDRESS=disabled:" ${ARG_ENVIRONMENT})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
endfunction()
