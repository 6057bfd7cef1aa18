// The whole yield optimisation (centred design, value search, the answer on
// all draws and the suggestion) of the two designs that a new user tries:
// the 7 MHz transmitter low-pass (T-W, Ap 0.1 dB, As 40 dB, fc 7.3 MHz,
// fs 14 MHz, 50 Ω) and the overview's band-pass (T-W, Ap 0.5 dB, As 40 dB,
// fo 1 kHz, fb 200 Hz, Ws 3, 50 Ω); E24, 5 % parts, inductor Q 100,
// 10,000 trials, on two threads; the whole run and the answer alone
// (without the suggestion's searches). Then the 10.7 MHz IF filter of 2 %
// band as a top-C coupled-resonator ladder (T-W, Ap 0.5 dB, As 40 dB, fo
// 10.7 MHz, fb 200 kHz, Ws 3, 50 Ω, resonators of 1 µH), E24, 5 % parts,
// inductor Q 400, the same trials.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "filtertf/yield_optimizer.h"

namespace quarnel {
namespace {

// Band edges fb (passband) and ws·fb (stopband) wide, geometrically
// symmetric about fo.
std::pair<double, double> Edges(double fo, double width) {
  const double r = std::sqrt(width * width + 4 * fo * fo);
  return {(r - width) / 2, (r + width) / 2};
}

struct Case {
  FilterSpec spec;
  std::int32_t order = 0;  // prototype order, as the calculation estimates it
  std::optional<CoupledLadderChoice> coupled;
  double q_inductor = 100;
};

Case TransmitterLowPass() {
  Case c;
  FilterSpec& s = c.spec;
  s.filter_form = FilterForm::LPF;
  s.characteristic = Characteristic::TW;
  s.termination = Termination::RR;
  s.ap = 0.1;
  s.as = 40;
  s.fc = 7.3e6;
  s.fs = 14e6;
  s.ws = s.fs / s.fc;
  s.z = 50;
  c.order = 6;
  return c;
}

// A T-W band-pass of Ap 0.5 dB, As 40 dB and Ws 3 into 50 Ω, centred on fo.
Case TwBandPass(double fo, double fb, std::int32_t order) {
  Case c;
  FilterSpec& s = c.spec;
  s.filter_form = FilterForm::BPF;
  s.characteristic = Characteristic::TW;
  s.termination = Termination::RR;
  s.ap = 0.5;
  s.as = 40;
  s.fc = fo;
  s.fb = fb;
  s.ws = 3;
  s.z = 50;
  std::tie(s.fc1, s.fc2) = Edges(s.fc, s.fb);
  std::tie(s.fs1, s.fs2) = Edges(s.fc, s.ws * s.fb);
  c.order = order;
  return c;
}

Case OverviewBandPass() {
  return TwBandPass(1000, 200, 4);
}

Case IfFilterTopC() {
  Case c = TwBandPass(10.7e6, 200e3, 4);
  c.coupled = CoupledLadderChoice{CouplingTopology::TopC, 1e-6};
  c.q_inductor = 400;
  return c;
}

// `suggest`: with the search for the change that reaches 95 % (both
// designs fall short of it), or the answer alone.
void Optimize(benchmark::State& state, const Case& c, bool suggest) {
  YieldOptimizationOptions o;
  o.real.series = PreferredSeries::E24;
  o.real.q_inductor = c.q_inductor;
  o.coupled = c.coupled;
  o.real.tol_inductor = o.real.tol_capacitor = 0.05;
  o.real.trials = 10000;
  o.control.threads = 2;
  o.suggest = suggest;
  double yield = 0;
  for (auto _ : state) {
    const YieldOptimization r = OptimizeYield(c.spec, c.order, false, o);
    yield = r.yield;
    state.counters["evaluations"] = static_cast<double>(r.evaluations);
    benchmark::DoNotOptimize(yield);
  }
  state.counters["yield"] = yield;
}

void BM_OptimizeTransmitterLowPass(benchmark::State& state) {
  Optimize(state, TransmitterLowPass(), true);
}
void BM_OptimizeOverviewBandPass(benchmark::State& state) {
  Optimize(state, OverviewBandPass(), true);
}
void BM_OptimizeTransmitterLowPassAnswer(benchmark::State& state) {
  Optimize(state, TransmitterLowPass(), false);
}
void BM_OptimizeOverviewBandPassAnswer(benchmark::State& state) {
  Optimize(state, OverviewBandPass(), false);
}
void BM_OptimizeIfFilterTopC(benchmark::State& state) {
  Optimize(state, IfFilterTopC(), true);
}
void BM_OptimizeIfFilterTopCAnswer(benchmark::State& state) {
  Optimize(state, IfFilterTopC(), false);
}
BENCHMARK(BM_OptimizeTransmitterLowPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeOverviewBandPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeTransmitterLowPassAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeOverviewBandPassAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeIfFilterTopC)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeIfFilterTopCAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
