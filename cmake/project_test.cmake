# project_test(NAME name LABEL label SOURCES ... LIBS ...)
# One GoogleTest executable, registered with ctest under a subsystem label.
include(GoogleTest)
find_package(GTest QUIET)

function(project_test)
  if(NOT SPEED_UP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()
