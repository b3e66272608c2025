// A benchmark main for side-by-side figures: the variants run in turn, repetition by
// repetition (Google Benchmark's random interleaving), so that a change in the machine's
// load falls on all of them alike; the medians of nine repetitions are the figures to
// compare. Flags given on the command line still win.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

inline int runInterleaved(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char repetitions[] = "--benchmark_repetitions=9";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args{argv[0], interleave, repetitions, aggregates};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
