bench_target(bench_text ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp LIBS platform_text platform_codepage)
