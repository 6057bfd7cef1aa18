// A 1,000-point sweep of ladders of the largest order, and the band-edge
// check of the same ladders (equal ripple, and maximally flat for the
// low-pass), which should cost no more than the sweep.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/synthesis.h"
#include "main/calc_flow.h"
#include "main/memory_seam.h"

namespace {

struct Design {
  quarnel::DesignState state;
  quarnel::LadderCircuit circuit;
};

// Order 400, R-R, 0.5 dB, 50 Ω, 1 kHz (fb 100 Hz for the BPF); T-W unless
// told.
Design Order400(quarnel::FilterForm form,
                quarnel::Characteristic characteristic = quarnel::Characteristic::TW) {
  Design d;
  quarnel::DesignState& s = d.state;
  s.filter_form = form;
  s.characteristic = characteristic;
  s.termination = quarnel::Termination::RR;
  s.ap = 0.5;
  s.as = 40;
  s.z = 50;
  s.fc = 1000;
  s.fb = 100;
  s.fs = 1100;
  s.fc1 = 951.2492197250393;
  s.fc2 = 1051.2492197250393;
  s.fs1 = 975.31;
  s.fs2 = 1025.31;
  s.order = 400;
  quarnel::MemorySeam seam;
  const std::optional<quarnel::Listing> listing = quarnel::ListLadder(s, seam);
  if (!listing) throw std::runtime_error("no listing");
  d.circuit = quarnel::BuildLadderCircuit(s, *listing);
  return d;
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
    quarnel::SpecificationCheck check = quarnel::CheckSpecification(d.circuit, d.state);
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
