find_package(Qt6 REQUIRED COMPONENTS Core)
project_test(NAME thread_timer_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_timer_test.cpp
  LIBS platform_timer Qt6::Core)
