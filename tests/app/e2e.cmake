# The real program under Xvfb, clicked with xdotool; screenshots kept as test artefacts.
# Each test runs the tests' build of the program in a network namespace of its own,
# where the loopback service's fixed port is free.
if(SPEED_UP_BUILD_GUI AND SPEED_UP_BUILD_TESTS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  add_executable(x-window-probe ${CMAKE_CURRENT_LIST_DIR}/x_window_probe.cpp)
  target_link_libraries(x-window-probe PRIVATE PkgConfig::XCB)

  set(e2e_artefacts ${CMAKE_BINARY_DIR}/test-artefacts)
  set(private_network ${PROJECT_SOURCE_DIR}/tests/support/private_network.sh)

  add_test(NAME app_e2e
    COMMAND ${private_network} bash ${CMAKE_CURRENT_LIST_DIR}/e2e.sh
      $<TARGET_FILE:speed-up-loopback> ${e2e_artefacts} $<TARGET_FILE:x-window-probe>)
  set_tests_properties(app_e2e PROPERTIES LABELS "app;e2e" TIMEOUT 120)

  # One run per outcome against a loopback service, and one whose reply never ends; the
  # caption read back through the accessibility bus, the icon from the screen.
  foreach(outcome success already-done error endless)
    add_test(NAME app_e2e_${outcome}
      COMMAND ${private_network} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_outcome.sh ${outcome}
        $<TARGET_FILE:speed-up-loopback> ${e2e_artefacts})
    set_tests_properties(app_e2e_${outcome} PROPERTIES LABELS "app;e2e" TIMEOUT 120)
  endforeach()

  # The close button while the service stalls.
  add_test(NAME app_e2e_close_while_stalled
    COMMAND ${private_network} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_stall.sh
      $<TARGET_FILE:speed-up-loopback> ${e2e_artefacts})
  set_tests_properties(app_e2e_close_while_stalled PROPERTIES LABELS "app;e2e" TIMEOUT 120)
endif()
