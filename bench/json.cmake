find_package(nlohmann_json 3 REQUIRED)
bench_target(bench_json ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp
  LIBS script platform_codepage nlohmann_json::nlohmann_json)
