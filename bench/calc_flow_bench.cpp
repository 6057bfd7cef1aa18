// The whole flow of "定数計算", from the twelve field texts to the listing:
// a typical design, the largest orders the listing takes, and order 20 of
// the elliptic and Bessel characteristics beyond the window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "filtertf/order_estimate.h"
#include "main/calc_flow.h"
#include "main/memory_seam.h"

namespace {

using quarnel::Field;

// The smallest Ws (up to `hi`) for which the estimate of the specification
// is at most `n`.
double WsBoundary(quarnel::FilterSpec s, int n, double hi) {
  double lo = 1.0001;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    s.ws = mid;
    const quarnel::OrderEstimate e = quarnel::EstimateOrder(s);
    (e.beyond_reach || e.prototype_order > n ? lo : hi) = mid;
  }
  return hi;
}

// A Ws text in the middle of the range for which the estimate is exactly `n`.
std::string WsForOrder(const quarnel::FilterSpec& s, int n, double hi) {
  char text[64];
  std::snprintf(text, sizeof text, "%.12g",
                0.5 * (WsBoundary(s, n, hi) + WsBoundary(s, n - 1, hi)));
  return text;
}

// The maximally flat one of Ap 3 dB and As 40 dB.
std::string WsForOrder(int n) {
  quarnel::FilterSpec s;
  s.ap = 3;
  s.as = 40;
  return WsForOrder(s, n, 2.0);
}

// Brings the seam back to the typed texts, as before the first run. The seam
// itself is kept, as the window keeps its boxes: copying a fresh seam for
// every run would time the copy rather than the flow.
void ResetSeam(quarnel::MemorySeam& seam, const std::map<Field, std::string>& typed) {
  seam.fields = typed;  // assignment reuses the map's nodes
  seam.warnings.clear();
  seam.diagrams.clear();
}

void RunFlow(benchmark::State& st, quarnel::Selections sel, std::map<Field, std::string> fields,
             std::size_t expected_rows) {
  quarnel::MemorySeam seam(fields);
  {
    quarnel::DesignState state;
    const auto out = quarnel::Recalculate(state, sel, seam, true);
    if (!out.listed || out.listed->rows.size() + out.listed->arms.size() != expected_rows) {
      st.SkipWithError("the design does not list the expected rows");
      return;
    }
  }
  for (auto _ : st) {
    ResetSeam(seam, fields);
    quarnel::DesignState state;
    auto out = quarnel::Recalculate(state, sel, seam, true);
    benchmark::DoNotOptimize(out);
  }
}

void BM_TypicalBandPass(benchmark::State& st) {
  RunFlow(st, {quarnel::FilterForm::BPF, quarnel::Characteristic::TW, quarnel::Termination::RR},
          {{Field::Ap, "0.5"},
           {Field::As, "40"},
           {Field::Fo, "1k"},
           {Field::Fb, "200"},
           {Field::Ws, "3"},
           {Field::Z, "50"}},
          4);
}

void BM_LowPassOrder400(benchmark::State& st) {
  RunFlow(st, {quarnel::FilterForm::LPF, quarnel::Characteristic::WW, quarnel::Termination::RR},
          {{Field::Ap, "3"},
           {Field::As, "40"},
           {Field::Fc, "1k"},
           {Field::Ws, WsForOrder(400)},
           {Field::Z, "50"}},
          200);
}

void BM_BandPassOrder400(benchmark::State& st) {
  RunFlow(st, {quarnel::FilterForm::BPF, quarnel::Characteristic::WW, quarnel::Termination::RR},
          {{Field::Ap, "3"},
           {Field::As, "40"},
           {Field::Fo, "1k"},
           {Field::Fb, "200"},
           {Field::Ws, WsForOrder(200)},
           {Field::Z, "50"}},
          200);
}

// An elliptic band-pass of prototype order 20 (the ladder order 40): Ap
// 0.1 dB, As 80 dB.
void BM_EllipticBandPassOrder20(benchmark::State& st) {
  quarnel::FilterSpec s;
  s.characteristic = quarnel::Characteristic::Elliptic;
  s.ap = 0.1;
  s.as = 80;
  RunFlow(st,
          {quarnel::FilterForm::BPF, quarnel::Characteristic::Elliptic, quarnel::Termination::RR},
          {{Field::Ap, "0.1"},
           {Field::As, "80"},
           {Field::Fo, "10M"},
           {Field::Fb, "1M"},
           {Field::Ws, WsForOrder(s, 20, 2.0)},
           {Field::Z, "50"}},
          20);
}

// A Bessel low-pass of order 20: Ap 3 dB, As 100 dB. (Near the passband
// the attenuation of a Bessel ladder at a given Ws shrinks with the order,
// as its response tends to a Gaussian: at As 40 dB no Ws asks for order 20.)
void BM_BesselLowPassOrder20(benchmark::State& st) {
  quarnel::FilterSpec s;
  s.characteristic = quarnel::Characteristic::Bessel;
  s.ap = 3;
  s.as = 100;
  RunFlow(st, {quarnel::FilterForm::LPF, quarnel::Characteristic::Bessel, quarnel::Termination::RR},
          {{Field::Ap, "3"},
           {Field::As, "100"},
           {Field::Fc, "1k"},
           {Field::Ws, WsForOrder(s, 20, 10.0)},
           {Field::Z, "50"}},
          20);
}

BENCHMARK(BM_TypicalBandPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EllipticBandPassOrder20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BesselLowPassOrder20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowPassOrder400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandPassOrder400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
