if(SPEED_UP_BUILD_TESTS)
  find_package(CURL REQUIRED)
  bench_target(bench_win_inet ${CMAKE_CURRENT_LIST_DIR}/win_inet_bench.cpp
    LIBS http test_fixtures CURL::libcurl)
endif()
