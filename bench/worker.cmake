if(SPEED_UP_BUILD_GUI AND SPEED_UP_BUILD_TESTS)
  find_package(CURL REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  bench_target(bench_worker ${CMAKE_CURRENT_LIST_DIR}/worker_bench.cpp
    LIBS speed_up_app_loopback test_fixtures CURL::libcurl nlohmann_json::nlohmann_json)
endif()
