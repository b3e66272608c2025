project_test(NAME win_http_calls_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_http_calls_test.cpp
  LIBS platform_winhttp test_fixtures)
