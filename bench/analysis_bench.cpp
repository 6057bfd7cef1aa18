// A 1,000-point sweep of ladders of the largest order, and the band-edge
// check of the same ladders (equal ripple, and maximally flat for the
// low-pass), which should cost no more than the sweep.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/synthesis.h"

#include "bench_design.h"

namespace {

using quarnel::bench::Design;

// Order 400, R-R, 0.5 dB, 50 Ω, 1 kHz (fb 100 Hz for the BPF); T-W unless
// told.
Design Order400(quarnel::FilterForm form,
                quarnel::Characteristic characteristic = quarnel::Characteristic::TW) {
  return quarnel::bench::MakeDesign(form, 400, {40, 100, 1100, 975.31, 1025.31}, characteristic);
}

void Sweep(benchmark::State& bench, quarnel::FilterForm form, double start, double stop) {
  const Design d = Order400(form);
  const std::vector<double> f = quarnel::SweepFrequencies(start, stop, 1000, true);
  for (auto _ : bench) {
    for (double x : f) {
      quarnel::AnalysisPoint p = quarnel::AnalyzeLadder(d.circuit, x);
      benchmark::DoNotOptimize(p);
    }
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(f.size()));
}

void BM_SweepLPF400(benchmark::State& bench) {
  Sweep(bench, quarnel::FilterForm::LPF, 10, 100e3);
}
void BM_SweepBPF400(benchmark::State& bench) {
  Sweep(bench, quarnel::FilterForm::BPF, 500, 2000);
}

void Check(benchmark::State& bench, quarnel::FilterForm form,
           quarnel::Characteristic characteristic = quarnel::Characteristic::TW) {
  const Design d = Order400(form, characteristic);
  for (auto _ : bench) {
    quarnel::SpecificationCheck check = quarnel::CheckSpecification(d.circuit, d.spec);
    benchmark::DoNotOptimize(check);
  }
}

void BM_CheckLPF400(benchmark::State& bench) {
  Check(bench, quarnel::FilterForm::LPF);
}
void BM_CheckBPF400(benchmark::State& bench) {
  Check(bench, quarnel::FilterForm::BPF);
}
void BM_CheckLPF400Flat(benchmark::State& bench) {
  Check(bench, quarnel::FilterForm::LPF, quarnel::Characteristic::WW);
}

BENCHMARK(BM_SweepLPF400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepBPF400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLPF400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckBPF400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLPF400Flat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
