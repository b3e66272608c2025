// findText and replaceText over GBK texts of growing size: the cost per byte should stay
// flat (linear time). Run: build/default/bench/bench_text
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/gbk_text.h"

namespace {

// Chinese text with ASCII words between, and the sought word only at the very end.
std::string gbkText(size_t bytes) {
  std::string text;
  text.reserve(bytes + 16);
  while (text.size() < bytes) text += "\xD6\xD0\xCE\xC4 abc\xB0\x41 ";
  text += "needle";
  return text;
}

void BM_FindText(benchmark::State& state) {
  const std::string text = gbkText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, "needle", {}, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindText)->RangeMultiplier(10)->Range(1 << 10, 10 << 20)->Complexity();

void BM_FindTextIgnoreCase(benchmark::State& state) {
  const std::string text = gbkText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, "NEEDLE", {}, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindTextIgnoreCase)->RangeMultiplier(10)->Range(1 << 10, 10 << 20)->Complexity();

void BM_ReplaceText(benchmark::State& state) {
  const std::string text = gbkText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(replaceText(text, "abc", "\xD6\xD0xyz"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceText)->RangeMultiplier(10)->Range(1 << 10, 10 << 20)->Complexity();

}  // namespace

BENCHMARK_MAIN();
