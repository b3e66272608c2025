# project_test(NAME name LABEL label SOURCES ... LIBS ... [PROPERTIES ...] [PRIVATE_NETWORK])
# One GoogleTest executable, registered with ctest under a subsystem label. With
# PRIVATE_NETWORK it runs (and is listed) in a network namespace of its own.
include(GoogleTest)
find_package(GTest QUIET)

function(project_test)
  if(NOT SPEED_UP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "PRIVATE_NETWORK" "NAME;LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_PRIVATE_NETWORK)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/private_network.sh)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()
