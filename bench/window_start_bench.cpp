// Time from the start of the window program's process to the first paint of
// its main window, on the X display of the environment (run it under Xvfb:
// xvfb-run -a bench/window_start_bench). The child is window_first_paint,
// which starts as the window program does and reports its first paint; another
// build of it may be named as the one argument after the benchmark flags, to
// compare two builds on one display, or window_floor_paint, for the floor
// under any window of this size and face on this machine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

std::string g_child = QUARNEL_FIRST_PAINT_PATH;

struct ChildRun {
  double seconds = -1;        // from the start to its first paint; negative on failure
  double frame_seconds = -1;  // from the start to the end of that first frame
  double cpu_seconds = 0;     // user and system time of the whole child
};

// Reads one line from `fd` and tells whether it is `expected`.
bool ReadLine(int fd, const std::string& expected) {
  std::string line;
  char c = 0;
  while (line.size() <= expected.size() && read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line == expected;
}

// Starts the child with its standard output on a pipe and times it until it
// wrote its line.
ChildRun RunToFirstPaint() {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) return run;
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
    return run;
  }
  const bool painted = ReadLine(out[0], "painted\n");
  const auto painted_at = std::chrono::steady_clock::now();
  const bool framed = painted && ReadLine(out[0], "frame\n");
  const auto framed_at = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!framed) return run;
  run.seconds = std::chrono::duration<double>(painted_at - start).count();
  run.frame_seconds = std::chrono::duration<double>(framed_at - start).count();
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return run;
}

void BM_StartToFirstPaint(benchmark::State& st) {
  if (std::getenv("DISPLAY") == nullptr) {
    st.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  double cpu_seconds = 0;
  double frame_seconds = 0;
  for (auto _ : st) {
    const ChildRun run = RunToFirstPaint();
    if (run.seconds < 0) {
      st.SkipWithError("the window program did not report its first paint");
      return;
    }
    st.SetIterationTime(run.seconds);
    cpu_seconds += run.cpu_seconds;
    frame_seconds += run.frame_seconds;
  }
  // Up to the end of the event-loop pass of that paint: every child widget
  // painted and the window's first frame flushed to the display.
  st.counters["first_frame_ms"] =
      benchmark::Counter(1e3 * frame_seconds, benchmark::Counter::kAvgIterations);
  // The child's processor time (to its exit, just after the paint): steadier
  // than the wall time on a busy machine.
  st.counters["child_cpu_ms"] =
      benchmark::Counter(1e3 * cpu_seconds, benchmark::Counter::kAvgIterations);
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
