// One update of the response window's data for an order-20 ladder on a
// 2,000-point grid: the grid with its analysis, the band-edge check, the
// curves and the mask.
#include <benchmark/benchmark.h>

#include "filtertf/ladder_analysis.h"
#include "filtertf/response_plot.h"

#include "bench_design.h"

namespace {

using quarnel::bench::Design;

// Displayed order 20, T-W, R-R, 0.5 dB, As 60 dB, 50 Ω, 1 kHz (fb 200 Hz
// for the BPF).
Design Order20(quarnel::FilterForm form) {
  return quarnel::bench::MakeDesign(form, 20, {60, 200, 1200, 850, 1176.4705882352941});
}

void Update(benchmark::State& bench, quarnel::FilterForm form) {
  const Design d = Order20(form);
  const quarnel::PlotRange range = quarnel::DefaultPlotRange(d.spec, true);
  std::size_t points = 0;
  for (auto _ : bench) {
    const quarnel::ResponseData data = quarnel::ComputeResponse(d.circuit, d.spec, range, 2000);
    const quarnel::SpecificationCheck check = quarnel::CheckSpecification(d.circuit, d.spec);
    const double ceiling = quarnel::LossCeiling(d.spec, check.maximum);
    benchmark::DoNotOptimize(quarnel::LossSeries(data, ceiling));
    benchmark::DoNotOptimize(quarnel::ReturnLossSeries(data, ceiling));
    benchmark::DoNotOptimize(quarnel::GroupDelaySeries(data));
    benchmark::DoNotOptimize(quarnel::SpecificationMask(d.spec, check.maximum, range));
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
