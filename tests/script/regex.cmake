project_test(NAME reg_exp_matcher_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reg_exp_matcher_test.cpp
  LIBS script platform_com)
