# Start-up cost of the program next to a minimal Qt window built the same way.
if(SPEED_UP_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(startup-floor ${CMAKE_CURRENT_LIST_DIR}/startup_floor.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
  target_link_libraries(startup-floor PRIVATE Qt6::Widgets)
  add_executable(speed-up-startup-probe ${PROJECT_SOURCE_DIR}/app/main.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
  target_link_libraries(speed-up-startup-probe PRIVATE speed_up_app)

  bench_target(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_compile_definitions(bench_startup PRIVATE
    STARTUP_FLOOR="$<TARGET_FILE:startup-floor>"
    STARTUP_PROGRAM="$<TARGET_FILE:speed-up-startup-probe>")
  add_dependencies(bench_startup startup-floor speed-up-startup-probe)
endif()
