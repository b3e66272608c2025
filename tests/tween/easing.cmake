project_test(NAME easing_test LABEL tween
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/easing_test.cpp
  LIBS tween)
