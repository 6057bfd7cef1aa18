// Monte Carlo of 10,000 trials with a 201-point sweep, on one and on two
// threads: an order-10 and an order-40 ladder (T-W, R-R, 0.5 dB ripple,
// 50 Ω), parts rounded to E24, Q 100 and 500 or lossless, 5 % and 2 %
// uniform tolerances. Time is wall time, CPU the process's (the work runs on
// the library's worker threads). Compare one thread with two in one run,
// interleaved:
//   real_filter_bench --benchmark_enable_random_interleaving=true
//     --benchmark_repetitions=15 --benchmark_filter=LPF10
#include <benchmark/benchmark.h>

#include <vector>

#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/real_filter.h"
#include "filtertf/synthesis.h"

#include "bench_design.h"

namespace {

using quarnel::bench::Design;

// LPF at 1 kHz or BPF at 1 kHz with fb 200 Hz; `order` is the ladder order.
Design MakeDesign(quarnel::FilterForm form, int order) {
  return quarnel::bench::MakeDesign(form, order, {});
}

void MonteCarlo(benchmark::State& bench, quarnel::FilterForm form, int order, int threads,
                bool lossy = true) {
  const Design d = MakeDesign(form, order);
  quarnel::RealFilterOptions options;
  options.series = quarnel::PreferredSeries::E24;
  if (lossy) {
    options.q_inductor = 100;
    options.q_capacitor = 500;
  }
  options.tol_inductor = 0.05;
  options.tol_capacitor = 0.02;
  options.trials = 10000;
  options.seed = 1;
  const quarnel::RealCircuit real = quarnel::MakeRealCircuit(d.circuit, options);
  const std::vector<double> f = quarnel::SweepFrequencies(100, 10000, 201, true);
  quarnel::MonteCarloControl control;
  control.threads = threads;
  for (auto _ : bench) {
    quarnel::MonteCarloResult r = quarnel::RunMonteCarlo(real.circuit, d.spec, options, f, control);
    benchmark::DoNotOptimize(r);
  }
  bench.SetItemsProcessed(bench.iterations() * options.trials);
}

void BM_MonteCarloLPF10(benchmark::State& bench) {
  MonteCarlo(bench, quarnel::FilterForm::LPF, 10, static_cast<int>(bench.range(0)));
}
void BM_MonteCarloLPF10Lossless(benchmark::State& bench) {
  MonteCarlo(bench, quarnel::FilterForm::LPF, 10, static_cast<int>(bench.range(0)), false);
}
void BM_MonteCarloLPF40(benchmark::State& bench) {
  MonteCarlo(bench, quarnel::FilterForm::LPF, 40, static_cast<int>(bench.range(0)));
}
void BM_MonteCarloBPF10(benchmark::State& bench) {
  MonteCarlo(bench, quarnel::FilterForm::BPF, 10, static_cast<int>(bench.range(0)));
}
void BM_MonteCarloBPF40(benchmark::State& bench) {
  MonteCarlo(bench, quarnel::FilterForm::BPF, 40, static_cast<int>(bench.range(0)));
}

// Threads: 1 and 2.
BENCHMARK(BM_MonteCarloLPF10)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MonteCarloLPF10Lossless)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MonteCarloLPF40)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MonteCarloBPF10)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MonteCarloBPF40)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
