project_test(NAME method_thunk_test LABEL tween
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/method_thunk_test.cpp
  LIBS tween)
