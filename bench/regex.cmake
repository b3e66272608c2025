find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
bench_target(bench_regex ${CMAKE_CURRENT_LIST_DIR}/regex_bench.cpp
  LIBS script platform_com platform_codepage PkgConfig::BENCH_PCRE2_16)
