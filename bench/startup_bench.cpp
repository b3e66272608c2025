// Start-up cost: time from spawning the process to its window shown and painted, and
// resident memory at that moment, for the program and for a minimal Qt window (the
// floor). Uses the X display in DISPLAY when set, else Qt's offscreen platform.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

struct Run {
  bool ok = false;
  double seconds = 0;
  long residentKb = 0;
};

Run startOnce(const char* path) {
  Run run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>(path), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  const auto shown = std::chrono::steady_clock::now();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (line.rfind("shown ", 0) != 0) return run;
  run.ok = true;
  run.seconds = std::chrono::duration<double>(shown - start).count();
  run.residentKb = std::strtol(line.c_str() + 6, nullptr, 10);
  return run;
}

void startUp(benchmark::State& state, const char* path) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  long resident = 0;
  for (auto _ : state) {
    const Run run = startOnce(path);
    if (!run.ok) {
      state.SkipWithError("the program did not report its window");
      return;
    }
    state.SetIterationTime(run.seconds);
    resident = run.residentKb;
  }
  state.counters["rss_kB"] = static_cast<double>(resident);
}

}  // namespace

BENCHMARK_CAPTURE(startUp, floor, STARTUP_FLOOR)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(startUp, program, STARTUP_PROGRAM)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK_MAIN();
