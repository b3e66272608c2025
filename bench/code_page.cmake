bench_target(bench_code_page ${CMAKE_CURRENT_LIST_DIR}/code_page_bench.cpp LIBS platform_codepage)
