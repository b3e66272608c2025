find_package(Qt6 REQUIRED COMPONENTS Core)
project_test(NAME tween_test LABEL tween
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tween_test.cpp
  LIBS tween Qt6::Core)
