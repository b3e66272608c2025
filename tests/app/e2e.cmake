# The real program under Xvfb, clicked with xdotool; screenshots kept as test artefacts.
# It runs the tests' build of the program in a network namespace of its own.
if(SPEED_UP_BUILD_GUI AND SPEED_UP_BUILD_TESTS)
  add_test(NAME app_e2e
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/private_network.sh
      bash ${CMAKE_CURRENT_LIST_DIR}/e2e.sh $<TARGET_FILE:speed-up-loopback>
      ${CMAKE_BINARY_DIR}/test-artefacts)
  set_tests_properties(app_e2e PROPERTIES LABELS "app;e2e" TIMEOUT 120)
endif()
