if(SPEED_UP_BUILD_TESTS)
  find_package(CURL REQUIRED)
  bench_target(bench_win_http ${CMAKE_CURRENT_LIST_DIR}/win_http_bench.cpp
    LIBS http test_fixtures CURL::libcurl)
endif()
if(SPEED_UP_BUILD_TESTS)
  bench_target(bench_http_instructions ${CMAKE_CURRENT_LIST_DIR}/http_instructions.cpp
    LIBS http test_fixtures CURL::libcurl)
endif()
