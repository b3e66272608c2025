// One tween tick as the timer runs it (thunk, step, easing, value callback), its parts on
// their own, and the allocations per tick, counted by replacing operator new. A tick
// must cost well under a microsecond and allocate nothing.
// Run: build/default/bench/bench_tween
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tween/tween.h"

namespace {
std::atomic<long> allocations{0};
}

// Out of line: inlined, the compiler would pair the malloc inside with a delete it sees
// elsewhere and warn about a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

namespace {

double lastValue = 0;
void onValue(double value, double percent) {
  lastValue = value;
  benchmark::DoNotOptimize(percent);
}

// Reports allocations per iteration and fails the run when there were any.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state)
      : state_(state), before_(allocations.load(std::memory_order_relaxed)) {}
  ~AllocationCount() {
    const long made = allocations.load(std::memory_order_relaxed) - before_;
    state_.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0) state_.SkipWithError("the tick path allocated");
  }

 private:
  benchmark::State& state_;
  long before_;
};

// The program's slide over and over: each iteration is one tick through the timer
// procedure, so every curve value of the slide and its last tick are in the mix. No
// event loop runs here, so the platform makes no timer and only these calls tick.
void BM_SlideTick(benchmark::State& state) {
  Tween tween;
  const TimerProcedure procedure = tween.timerProcedure();
  if (procedure == nullptr) {
    state.SkipWithError("no timer procedure");
    return;
  }
  tween.tweenStart(600, 0, easing::spring, onValue);
  {
    AllocationCount count(state);
    for (auto _ : state) {
      procedure(nullptr, timerMessage, 0, 0);
      if (tween.tweenPeriod() == 0) tween.tweenStart(600, 0, easing::spring, onValue);
    }
  }
  benchmark::DoNotOptimize(lastValue);
}
BENCHMARK(BM_SlideTick);

// The same step called directly, without the thunk and its floating-point switch.
void BM_SlideStepDirect(benchmark::State& state) {
  Tween tween;
  tween.tweenStart(600, 0, easing::spring, onValue);
  {
    AllocationCount count(state);
    for (auto _ : state) {
      tween.tweenStep();
      if (tween.tweenPeriod() == 0) tween.tweenStart(600, 0, easing::spring, onValue);
    }
  }
  benchmark::DoNotOptimize(lastValue);
}
BENCHMARK(BM_SlideStepDirect);

int emptyCalls = 0;
void emptyMethod(void*) { ++emptyCalls; }

// A call through a thunk to a method that does nothing: libffi and the environment switch.
void BM_ThunkCall(benchmark::State& state) {
  static int object;
  static const Operation table[] = {reinterpret_cast<Operation>(&emptyMethod)};
  const auto thunk = reinterpret_cast<void (*)()>(makeMethodThunk(&object, table, 1));
  if (thunk == nullptr) {
    state.SkipWithError("no thunk");
    return;
  }
  AllocationCount count(state);
  for (auto _ : state) thunk();
  benchmark::DoNotOptimize(emptyCalls);
}
BENCHMARK(BM_ThunkCall);

// Each curve over the slide's 40 progress values.
void BM_EaseValue(benchmark::State& state) {
  const auto type = static_cast<std::int32_t>(state.range(0));
  double t = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    t += 0.025;
    if (t > 1) t = 0.025;
    benchmark::DoNotOptimize(easeValue(t, 600, 0, type));
  }
}
BENCHMARK(BM_EaseValue)->DenseRange(easing::inQuad, easing::shake);

}  // namespace

BENCHMARK_MAIN();
