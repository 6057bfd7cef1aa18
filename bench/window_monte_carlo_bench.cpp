// The Monte Carlo run of the response window against the library's own run
// as quarnel-calc makes it, for the order-8 band-pass of the overview (5 %
// tolerances): the window from the click to the envelope on the plot, the
// library for the same trials, circuit and sweep (the window's 400
// frequencies over its range), each on every core. The trials are the
// benchmark's argument; run without arguments it times 10,000 trials, five
// times each in random order, and reports medians.
// Needs no display (QT_QPA_PLATFORM=offscreen is set when none is given).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>
#include <string>
#include <vector>

#include "bench_design.h"
#include "filtertf/monte_carlo.h"
#include "main/response_window.h"

namespace {

struct Overview {
  quarnel::DesignState state;
  quarnel::Listing listing;
};

Overview OverviewBpf() {
  const quarnel::bench::Design d =
      quarnel::bench::MakeDesign(quarnel::FilterForm::BPF, 8, {40, 200, 1000, 744.03065, 1344.03});
  Overview o;
  static_cast<quarnel::FilterSpec&>(o.state) = d.spec;
  o.state.prototype_order = 4;
  o.listing = quarnel::Synthesize(d.spec, false, 4).listing;
  return o;
}

void BM_Window(benchmark::State& bench) {
  const Overview o = OverviewBpf();
  quarnel::ResponseWindow window;
  window.SetDesign(o.state, o.listing);
  window.findChild<QSpinBox*>(QStringLiteral("SpinTrials"))
      ->setValue(static_cast<int>(bench.range(0)));
  // The event loop sleeps between events, as the window's does.
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (window.MonteCarlo().has_value()) loop.quit();
  });
  for (auto _ : bench) {
    window.StartMonteCarlo();
    poll.start();
    loop.exec();
    poll.stop();
  }
}

void BM_Library(benchmark::State& bench) {
  const Overview o = OverviewBpf();
  quarnel::ResponseModel model;
  model.SetDesign(o.state, o.listing);
  quarnel::ToleranceChoice tolerances;
  tolerances.trials = bench.range(0);
  // The same circuit, options and sweep as the window's; the call as
  // quarnel-calc makes it.
  const quarnel::MonteCarloJob job = model.MonteCarloJobFor(tolerances);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(
        quarnel::RunMonteCarlo(job.nominal, job.spec, job.options, job.frequencies));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  using Function = void (*)(benchmark::State&);
  const std::pair<const char*, Function> cases[] = {{"Window", BM_Window}, {"Library", BM_Library}};
  for (const auto& [name, function] : cases) {
    benchmark::RegisterBenchmark(name, function)
        ->ArgName("trials")
        ->Arg(10000)
        ->Arg(100000)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  }
  std::vector<std::string> defaults = {
      "--benchmark_filter=/trials:10000/", "--benchmark_repetitions=5",
      "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"};
  std::vector<char*> args(argv, argv + argc);
  if (argc == 1) {
    for (std::string& d : defaults)
      args.push_back(d.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
