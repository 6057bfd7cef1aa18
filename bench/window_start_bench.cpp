// Time from the start of the window program's process to the first paint of
// its main window, on the X display of the environment (run it under Xvfb:
// xvfb-run -a bench/window_start_bench). The child is window_first_paint,
// which starts as the window program does and reports its first paint; another
// build of it may be named as the one argument after the benchmark flags, to
// compare two builds on one display.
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

std::string g_child = QUARNEL_FIRST_PAINT_PATH;

// Starts the child with its standard output on a pipe; returns the seconds
// until it wrote its line, or a negative number when it failed.
double SecondsToFirstPaint() {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = g_child;
  char* args[] = {path.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  char line[16] = {};
  const ssize_t got = read(out[0], line, sizeof line - 1);
  const auto painted = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got <= 0 || std::string(line) != "painted\n") return -1;
  return std::chrono::duration<double>(painted - start).count();
}

void BM_StartToFirstPaint(benchmark::State& st) {
  if (std::getenv("DISPLAY") == nullptr) {
    st.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  for (auto _ : st) {
    const double seconds = SecondsToFirstPaint();
    if (seconds < 0) {
      st.SkipWithError("the window program did not report its first paint");
      return;
    }
    st.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_StartToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [benchmark flags] [window_first_paint]\n", argv[0]);
    return 2;
  }
  if (argc == 2) g_child = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
