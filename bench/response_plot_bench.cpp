// One update of the response window's data for an order-20 ladder on a
// 2,000-point grid: the grid with its analysis, the band-edge check, the
// curves and the mask.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "filtertf/ladder_analysis.h"
#include "filtertf/response_plot.h"
#include "main/calc_flow.h"
#include "main/memory_seam.h"

namespace {

struct Design {
  quarnel::DesignState state;
  quarnel::LadderCircuit circuit;
};

// Displayed order 20, T-W, R-R, 0.5 dB, As 60 dB, 50 Ω, 1 kHz (fb 200 Hz
// for the BPF).
Design Order20(quarnel::FilterForm form) {
  Design d;
  quarnel::DesignState& s = d.state;
  s.filter_form = form;
  s.characteristic = quarnel::Characteristic::TW;
  s.termination = quarnel::Termination::RR;
  s.ap = 0.5;
  s.as = 60;
  s.z = 50;
  s.fc = 1000;
  s.fb = 200;
  s.fs = 1200;
  s.fc1 = 904.987562112089;
  s.fc2 = 1104.987562112089;
  s.fs1 = 850;
  s.fs2 = 1176.4705882352941;
  s.order = 20;
  quarnel::MemorySeam seam;
  const std::optional<quarnel::Listing> listing = quarnel::ListLadder(s, seam);
  if (!listing) throw std::runtime_error("no listing");
  d.circuit = quarnel::BuildLadderCircuit(s, *listing);
  return d;
}

void Update(benchmark::State& bench, quarnel::FilterForm form) {
  const Design d = Order20(form);
  const quarnel::PlotRange range = quarnel::DefaultPlotRange(d.state, true);
  std::size_t points = 0;
  for (auto _ : bench) {
    const quarnel::ResponseData data = quarnel::ComputeResponse(d.circuit, d.state, range, 2000);
    const quarnel::SpecificationCheck check = quarnel::CheckSpecification(d.circuit, d.state);
    const double ceiling = quarnel::LossCeiling(d.state, check.maximum);
    benchmark::DoNotOptimize(quarnel::LossSeries(data, ceiling));
    benchmark::DoNotOptimize(quarnel::ReturnLossSeries(data, ceiling));
    benchmark::DoNotOptimize(quarnel::GroupDelaySeries(data));
    benchmark::DoNotOptimize(quarnel::SpecificationMask(d.state, check.maximum, range));
    benchmark::DoNotOptimize(quarnel::EdgeCheckTexts(check));
    points = data.points.size();
  }
  bench.counters["points"] = static_cast<double>(points);
}

void BM_PlotUpdateLPF20(benchmark::State& bench) {
  Update(bench, quarnel::FilterForm::LPF);
}
void BM_PlotUpdateBPF20(benchmark::State& bench) {
  Update(bench, quarnel::FilterForm::BPF);
}

BENCHMARK(BM_PlotUpdateLPF20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotUpdateBPF20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
