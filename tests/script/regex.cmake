project_test(NAME reg_exp_matcher_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reg_exp_matcher_test.cpp
  LIBS script platform_com)

if(SPEED_UP_BUILD_FUZZERS)
  add_executable(reg_exp_matcher_fuzzer ${CMAKE_CURRENT_LIST_DIR}/reg_exp_matcher_fuzzer.cpp)
  target_compile_options(reg_exp_matcher_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(reg_exp_matcher_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(reg_exp_matcher_fuzzer PRIVATE script platform_com)
  add_test(NAME reg_exp_matcher_fuzz
    COMMAND reg_exp_matcher_fuzzer -max_total_time=60 -max_len=4096 -timeout=20 -rss_limit_mb=2048)
  set_tests_properties(reg_exp_matcher_fuzz PROPERTIES LABELS fuzz)
endif()
