// The coupled-resonator design as a live window would run it on every
// change: order 10 at narrow and wide bands, both topologies, equal ripple
// and maximally flat, with the resonator inductance given (the common case)
// and defaulted; beside it the two things it builds on, one analysis of the
// ladder and the check of its band edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <variant>

#include "common/math_constants.h"
#include "filtertf/coupled_resonator.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/synthesis.h"

namespace {

using quarnel::Characteristic;
using quarnel::CouplingTopology;

quarnel::CoupledResonatorRequest Request(Characteristic ch, int n, double ap, double w,
                                         CouplingTopology topology, bool given_inductance) {
  quarnel::Ladder ladder;
  if (ch == Characteristic::WW) {
    quarnel::PrototypeWWRR(ladder, n, ap);
  } else {
    quarnel::PrototypeTWRR(ladder, n, ap);
  }
  const quarnel::Listing listing =
      quarnel::ListElements(ladder, 1.0, false, quarnel::Termination::RR);
  quarnel::CoupledResonatorRequest r;
  r.prototype = quarnel::BuildLadderCircuit(listing, quarnel::FilterForm::LPF, ch,
                                            quarnel::Termination::RR, n, 1.0);
  r.shape = quarnel::PassbandShapeOf(ch);
  r.ap = ap;
  const double fo = 10.7e6;
  const quarnel::BandEdges e = quarnel::BandEdgesFromCentre(fo, w * fo);
  r.fc1 = e.fc1;
  r.fc2 = e.fc2;
  r.z = 50;
  r.topology = topology;
  // 1.2 times Z/(2π·fo): inside the range of every case here.
  if (given_inductance) r.resonator_inductance = 1.2 * 50 / (quarnel::kTwoPi * fo);
  return r;
}

void Design(benchmark::State& bench, Characteristic ch, int n, double ap, double w,
            CouplingTopology topology, bool given_inductance) {
  const quarnel::CoupledResonatorRequest r = Request(ch, n, ap, w, topology, given_inductance);
  const quarnel::CoupledResonatorOutcome first = quarnel::DesignCoupledResonator(r);
  const auto* d = std::get_if<quarnel::CoupledResonatorDesign>(&first);
  if (d == nullptr) {
    bench.SkipWithError("refused");
    return;
  }
  for (auto _ : bench) {
    quarnel::CoupledResonatorOutcome o = quarnel::DesignCoupledResonator(r);
    benchmark::DoNotOptimize(o);
  }
  bench.counters["newton_iterations"] = d->newton_iterations;
  bench.counters["continuation_steps"] = d->continuation_steps;
}

void BM_TW10Narrow(benchmark::State& b) {
  Design(b, Characteristic::TW, 10, 0.5, 0.02, CouplingTopology::TopC, true);
}
void BM_TW10NarrowTopL(benchmark::State& b) {
  Design(b, Characteristic::TW, 10, 0.5, 0.02, CouplingTopology::TopL, true);
}
void BM_TW10Wide(benchmark::State& b) {
  Design(b, Characteristic::TW, 10, 0.5, 0.3, CouplingTopology::TopC, true);
}
void BM_TW10WideSmallRipple(benchmark::State& b) {
  Design(b, Characteristic::TW, 10, 0.01, 0.3, CouplingTopology::TopC, true);
}
void BM_WW10Narrow(benchmark::State& b) {
  Design(b, Characteristic::WW, 10, 3.0, 0.02, CouplingTopology::TopC, true);
}
void BM_WW10Wide(benchmark::State& b) {
  Design(b, Characteristic::WW, 10, 3.0, 0.2, CouplingTopology::TopC, true);
}
void BM_TW4IfFilterDefault(benchmark::State& b) {
  Design(b, Characteristic::TW, 4, 0.5, 200e3 / 10.7e6, CouplingTopology::TopC, false);
}
// The default Z/(2π·fo) out of range: the range is searched first.
void BM_WW10WideTopLDefault(benchmark::State& b) {
  Design(b, Characteristic::WW, 10, 3.0, 0.2, CouplingTopology::TopL, false);
}

// What the design builds on, for scale.
void BM_AnalyzeOnePoint(benchmark::State& bench) {
  const quarnel::CoupledResonatorRequest r =
      Request(Characteristic::TW, 10, 0.5, 0.02, CouplingTopology::TopC, true);
  const auto d = std::get<quarnel::CoupledResonatorDesign>(quarnel::DesignCoupledResonator(r));
  for (auto _ : bench) {
    quarnel::AnalysisPoint p = quarnel::AnalyzeLadder(d.circuit, r.fc2);
    benchmark::DoNotOptimize(p);
  }
}

BENCHMARK(BM_TW10Narrow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TW10NarrowTopL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TW10Wide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TW10WideSmallRipple)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WW10Narrow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WW10Wide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TW4IfFilterDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WW10WideTopLDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyzeOnePoint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
