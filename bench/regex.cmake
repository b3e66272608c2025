find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
bench_target(bench_regex ${CMAKE_CURRENT_LIST_DIR}/regex_bench.cpp
  LIBS script platform_com platform_codepage PkgConfig::BENCH_PCRE2_16)
# Hostile and large scans as a timed command (each case in a child process of its own).
bench_target(bench_regex_hostile ${CMAKE_CURRENT_LIST_DIR}/regex_hostile_bench.cpp
  LIBS script platform_com platform_codepage)
