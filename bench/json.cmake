find_package(nlohmann_json 3 REQUIRED)
# RapidJSON is only a yardstick here (rapidjson-dev, headers only).
find_package(RapidJSON REQUIRED)
bench_target(bench_json ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp
  LIBS script platform_codepage nlohmann_json::nlohmann_json)
target_include_directories(bench_json SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
bench_target(bench_json_peak ${CMAKE_CURRENT_LIST_DIR}/json_peak.cpp LIBS script platform_codepage)
