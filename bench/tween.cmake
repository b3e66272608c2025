bench_target(bench_tween ${CMAKE_CURRENT_LIST_DIR}/tween_bench.cpp LIBS tween)
