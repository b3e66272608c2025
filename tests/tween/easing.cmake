project_test(NAME easing_test LABEL tween
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/easing_test.cpp
  LIBS tween)

if(SPEED_UP_BUILD_FUZZERS)
  add_executable(easing_fuzzer ${CMAKE_CURRENT_LIST_DIR}/easing_fuzzer.cpp)
  target_compile_options(easing_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(easing_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(easing_fuzzer PRIVATE tween)
  add_test(NAME easing_fuzz COMMAND easing_fuzzer -max_total_time=30 -max_len=64)
  set_tests_properties(easing_fuzz PROPERTIES LABELS fuzz)
endif()
