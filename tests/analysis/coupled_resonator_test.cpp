// Coupled-resonator band-pass ladders, analysed as circuits: by the
// independent analysis (AnalyzeLadder, CheckSpecification) against the
// prototypes' closed forms, by ngspice, and the textbook inverter design
// against the formulas of Matthaei, Young and Jones computed here.
#include "filtertf/coupled_resonator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis_test_support.h"
#include "common/math_constants.h"
#include "common/number_text.h"
#include "design_run.h"
#include "filtertf/analysis_export.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/ladder_design.h"
#include "filtertf/preferred_values.h"
#include "filtertf/real_filter.h"
#include "filtertf/synthesis.h"
#include "filtertf/two_port.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::RunProcess;

// True only for a non-empty path that this process may execute. The tests that need ngspice or
// python skip on false instead of failing.
bool Executable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// ---------------------------------------------------------------------------
// Prototypes and their closed forms.

// The library's normalized prototype as a LadderCircuit (1 Ω, edge at
// 1 rad/s), built as the listing of the unscaled element arrays.
LadderCircuit Prototype(Characteristic characteristic, int n, double ap) {
  Ladder ladder;
  // W-W has its own prototype routine; every other characteristic is built as T-W.
  if (characteristic == Characteristic::WW) {
    PrototypeWWRR(ladder, n, ap);
  } else {
    PrototypeTWRR(ladder, n, ap);
  }
  // Impedance 1 keeps the element values normalized, and the circuit is then built as a low-pass
  // of order n at scale 1.
  const Listing listing = ListElements(ladder, 1.0, false, Termination::RR);
  return BuildLadderCircuit(listing, FilterForm::LPF, characteristic, Termination::RR, n, 1.0);
}

// ε² = 10^(Ap/10) − 1, computed by expm1 so that a small Ap keeps its digits. Ap 3 dB gives about
// 0.995 and Ap 0.01 dB about 0.0023.
double Epsilon2(double ap) {
  return std::expm1(ap * std::log(10.0) / 10);
}

// The prototype's loss at ω (rad/s, either sign).
double PrototypeLossDb(Characteristic characteristic, int n, double ap, double omega) {
  // The response is even in ω, so only |ω| is used.
  const double x = std::fabs(omega);
  double k2 = 0;
  if (characteristic == Characteristic::WW) {
    // For W-W, K² = x^(2n).
    k2 = std::pow(x, 2.0 * n);
  } else {
    // For T-W, K is the Chebyshev polynomial Tn: cosine form inside the band, hyperbolic cosine
    // outside, so no complex value arises.
    const double t = x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
    k2 = t * t;
  }
  // Loss = 10·log10(1 + ε²K²). At x = 1 both shapes give exactly Ap.
  return 10 * std::log10(1 + Epsilon2(ap) * k2);
}

// g0 … g(n+1) (Matthaei, Young and Jones, 4.05).
std::vector<double> GValues(Characteristic characteristic, int n, double ap) {
  // g0 and g(n+1) start at 1, the equal terminations. Only the even-order T-W case changes the
  // last one.
  std::vector<double> g(static_cast<std::size_t>(n + 2), 1.0);
  // a(k) = sin((2k − 1)π/2n).
  auto a = [n](int k) { return std::sin((2 * k - 1) * kPi / (2 * n)); };
  if (characteristic == Characteristic::WW) {
    // ε^(1/n) scales the Butterworth values so that the edge lies at Ap rather than at 3 dB. Ap 3
    // dB with n 3 gives g ≈ 0.999, 1.998, 0.999.
    const double scale = std::pow(Epsilon2(ap), 0.5 / n);
    for (int k = 1; k <= n; ++k)
      g[static_cast<std::size_t>(k)] = 2 * scale * a(k);
    return g;
  }
  // β = ln coth(Ap·ln10/40), that is ln coth(Ap/17.37).
  const double beta = std::log(1 / std::tanh(ap * std::log(10.0) / 40));
  const double gamma = std::sinh(beta / (2 * n));
  g[1] = 2 * a(1) / gamma;
  // Each g(k) is derived from g(k − 1), so k must increase.
  for (int k = 2; k <= n; ++k) {
    const double b = gamma * gamma + std::pow(std::sin((k - 1) * kPi / n), 2);
    g[static_cast<std::size_t>(k)] = 4 * a(k - 1) * a(k) / (b * g[static_cast<std::size_t>(k - 1)]);
  }
  // An even-order Chebyshev ladder ends in the unequal load coth²(β/4); odd orders keep 1.
  if (n % 2 == 0) g[static_cast<std::size_t>(n + 1)] = std::pow(1 / std::tanh(beta / 4), 2);
  return g;
}

// The smallest order whose prototype reaches `as` at `ws`.
int OrderFor(Characteristic characteristic, double ap, double as, double ws) {
  // The count rises from 1 and needs ws > 1: at ws ≤ 1 the loss never passes Ap, so the loop would
  // not end. For T-W with Ap 0.5, As 40 and Ws 3, order 3 gives about 30.8 dB and order 4 about
  // 46.1 dB, so the result is 4.
  int n = 1;
  while (PrototypeLossDb(characteristic, n, ap, ws) < as)
    ++n;
  return n;
}

// ---------------------------------------------------------------------------
// The band.

struct Band {
  // The centre frequency, in Hz.
  double fo = 0;
  // The passband width fc2 − fc1, in Hz.
  double fb = 0;
  // The stopband width as a multiple of fb.
  double ws = 0;
};

// Builds the band-pass spec that the checks measure against, with edges symmetric about fo on a
// log scale.
FilterSpec BandSpec(Characteristic characteristic, double ap, double as, const Band& band,
                    double z) {
  FilterSpec spec;
  spec.filter_form = FilterForm::BPF;
  spec.characteristic = characteristic;
  spec.termination = Termination::RR;
  spec.ap = ap;
  spec.as = as;
  spec.ws = band.ws;
  // For a band-pass, fc holds the centre.
  spec.fc = band.fo;
  spec.fb = band.fb;
  // The edges for a given width around fo satisfy hi − lo = width and lo·hi = fo². For fo 10.7 MHz
  // and 200 kHz they come to about 10.6005 and 10.8005 MHz.
  auto edges = [&](double width, double& lo, double& hi) {
    const double r = std::sqrt(width * width + 4 * band.fo * band.fo);
    lo = (r - width) / 2;
    hi = (r + width) / 2;
  };
  edges(band.fb, spec.fc1, spec.fc2);
  // The stopband edges come from the same rule with width fb·ws.
  edges(band.fb * band.ws, spec.fs1, spec.fs2);
  spec.z = z;
  return spec;
}

// Builds a request from the library's own prototype and the passband shape of its characteristic,
// so a test changes only the fields it needs.
CoupledResonatorRequest Request(Characteristic characteristic, int n, double ap, const Band& band,
                                double z, CouplingTopology topology) {
  CoupledResonatorRequest request;
  request.prototype = Prototype(characteristic, n, ap);
  request.shape = PassbandShapeOf(characteristic);
  request.ap = ap;
  const BandEdges edges = BandEdgesFromCentre(band.fo, band.fb);
  request.fc1 = edges.fc1;
  request.fc2 = edges.fc2;
  request.z = z;
  request.topology = topology;
  return request;
}

// A transmission zero counts as infinite loss rather than a finite loss_db, so it never wins a
// search for the least loss.
double Loss(const LadderCircuit& circuit, double f) {
  const AnalysisPoint p = AnalyzeLadder(circuit, f);
  return p.transmission_zero ? std::numeric_limits<double>::infinity() : p.loss_db;
}

// The local extrema of the loss between fc1 and fc2, each refined by golden
// sections: maxima (the ripple valleys) and minima (the reflection zeros).
struct Extrema {
  // The losses at local maxima of the loss, in the order found.
  std::vector<double> maxima;
  // The losses at local minima of the loss.
  std::vector<double> minima;
};

// The frequency at prototype frequency x, −1 ≤ x ≤ 1: below fo for x < 0.
double FrequencyAt(const FilterSpec& spec, double x) {
  return PrototypeToFrequencies(spec, std::fabs(x))[x < 0 ? 0 : 1];
}

Extrema PassbandExtrema(const LadderCircuit& circuit, const FilterSpec& spec, int points) {
  // Sampling evenly in θ with x = cos θ crowds the points toward the edges, where the ripples of
  // an equal-ripple response lie closest together.
  auto frequency = [&](double theta) { return FrequencyAt(spec, std::cos(theta)); };
  // There are points + 1 samples from θ = 0 to π, both ends included, so x runs from 1 down to −1.
  std::vector<double> t(static_cast<std::size_t>(points + 1));
  std::vector<double> v(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = kPi * static_cast<double>(i) / points;
    v[i] = Loss(circuit, frequency(t[i]));
  }
  // A golden-section search for the least value of sign·loss between lo and hi; sign −1 turns a
  // maximum into a minimum. It returns the extreme loss, not where that loss lies.
  auto refine = [&](double lo, double hi, double sign) {
    constexpr double kGolden = 0.6180339887498949;
    auto f = [&](double x) { return sign * Loss(circuit, frequency(x)); };
    // The two interior points lie 0.382 in from each end. Each step keeps one of them, so each
    // step needs only one new loss.
    double x1 = hi - kGolden * (hi - lo);
    double x2 = lo + kGolden * (hi - lo);
    double f1 = f(x1);
    double f2 = f(x2);
    // The search stops once the θ interval is below 1e-13. From a bracket of two sample spacings
    // that takes about 55 steps.
    while (hi - lo > 1e-13) {
      // The smaller value lies in [lo, x2], so the upper end moves in and x1 becomes the new x2.
      if (f1 < f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - kGolden * (hi - lo);
        f1 = f(x1);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + kGolden * (hi - lo);
        f2 = f(x2);
      }
    }
    // Multiplying by sign again gives back the loss itself.
    return sign * std::min(f1, f2);
  };
  Extrema e;
  // Only interior samples are tested. A sample counts when it is strictly above the one before and
  // at least equal to the one after, so a flat pair counts once. Extrema at θ = 0 or π are not
  // found here, so PassbandMaximumLoss adds the edge losses.
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (v[i] > v[i - 1] && v[i] >= v[i + 1]) e.maxima.push_back(refine(t[i - 1], t[i + 1], -1));
    if (v[i] < v[i - 1] && v[i] <= v[i + 1]) e.minima.push_back(refine(t[i - 1], t[i + 1], 1));
  }
  return e;
}

// The passband maximum as a loss: the least of the refined minima and the
// edges.
double PassbandMaximumLoss(const LadderCircuit& circuit, const FilterSpec& spec, const Extrema& e) {
  // The edges stand in for extrema at the ends of the sweep. The least loss is the largest
  // transfer.
  double least = std::min(Loss(circuit, spec.fc1), Loss(circuit, spec.fc2));
  for (double v : e.minima)
    least = std::min(least, v);
  return least;
}

// ---------------------------------------------------------------------------
// The structure every design has.

void ExpectCoupledStructure(const CoupledResonatorDesign& d, int n, CouplingTopology topology,
                            double z) {
  const LadderCircuit& c = d.circuit;
  // A band-pass of n resonators has 2n + 1 arms, n + 1 couplings alternating with n resonators,
  // and it begins and ends with a coupling. An ASSERT here ends only this helper, not the calling
  // test.
  ASSERT_EQ(c.arms.size(), static_cast<std::size_t>(2 * n + 1));
  EXPECT_EQ(c.form, FilterForm::BPF);
  EXPECT_EQ(c.source_resistance, z);
  ASSERT_TRUE(c.load_resistance.has_value());
  EXPECT_EQ(*c.load_resistance, z);
  for (std::size_t i = 0; i < c.arms.size(); ++i) {
    const Arm& arm = c.arms[i];
    EXPECT_EQ(arm.number, static_cast<int>(i) + 1);
    // The even indices are the series couplings: capacitors for top-C, inductors for top-L.
    if (i % 2 == 0) {
      EXPECT_EQ(arm.placement, ArmPlacement::Series);
      if (topology == CouplingTopology::TopC) {
        EXPECT_EQ(arm.kind, ArmKind::Capacitor);
        EXPECT_GT(arm.capacitance, 0);
      } else {
        EXPECT_EQ(arm.kind, ArmKind::Inductor);
        EXPECT_GT(arm.inductance, 0);
      }
    } else {
      // The odd indices are the shunt parallel-LC resonators.
      EXPECT_EQ(arm.placement, ArmPlacement::Shunt);
      EXPECT_EQ(arm.kind, ArmKind::ParallelLC);
      EXPECT_EQ(arm.inductance, d.resonator_inductance);  // one value for all
      EXPECT_GT(arm.capacitance, 0);
    }
  }
}

// A figure for the test report, to 6 significant digits.
std::string Figure(double v) {
  // %.6g gives six significant digits for the report, and any double in that format fits the
  // buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// A deterministic stream of uniform numbers.
class Uniform {
 public:
  // A fixed seed draws the same sequence on every run, so a failure repeats.
  explicit Uniform(std::uint64_t seed) : gen_(seed) {}
  double operator()(double lo, double hi) {
    // The top 53 bits of a 64-bit draw, scaled by 2^−53, give a double in [0, 1) on an even grid.
    // That value is then mapped onto [lo, hi).
    return lo + (hi - lo) * static_cast<double>(gen_() >> 11) * 0x1.0p-53;
  }
  // Uniform in the logarithm, so every decade is equally likely: Log(1e3, 1e9) puts a sixth of its
  // draws in each decade.
  double Log(double lo, double hi) { return std::exp((*this)(std::log(lo), std::log(hi))); }
  // Both ends are included, so there are hi − lo + 1 possible values.
  int Int(int lo, int hi) {
    return lo + static_cast<int>(gen_() % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::mt19937_64 gen_;
};

// ---------------------------------------------------------------------------

// W-W (Ap 0.5 to 3 dB) and T-W (0.01 to 1 dB), orders 2 to 10, 0.5 % to
// 30 % bandwidth, both topologies, the default inductance: the edges are Ap
// below the passband maximum, the ripple is the prototype's, and the
// stopband edges keep what the documented allowance promises.
TEST(CoupledResonator, RandomDesignsHaveExactEdgesAndThePrototypesPassband) {
  // Seed 22 fixes the 240 designs.
  Uniform u(22);
  // The largest edge error in dB and the largest W-W shape error per Ap, both recorded in the
  // report at the end.
  double worst_edge = 0;
  double worst_shape = 0;
  for (int trial = 0; trial < 240; ++trial) {
    const Characteristic ch = u(0, 1) < 0.5 ? Characteristic::WW : Characteristic::TW;
    const CouplingTopology topology =
        u(0, 1) < 0.5 ? CouplingTopology::TopC : CouplingTopology::TopL;
    const int n = u.Int(2, 10);
    // W-W Ap is uniform from 0.5 to 3 dB; T-W Ap is log-uniform from 0.01 to 1 dB.
    const double ap = ch == Characteristic::WW ? u(0.5, 3.0) : u.Log(0.01, 1.0);
    const double fo = u.Log(1e3, 1e9);
    // The relative bandwidth is log-uniform from 0.5 % to 30 %.
    const double w = u.Log(0.005, 0.3);
    const Band band{fo, w * fo, u(1.5, 4.0)};
    const double z = u.Log(10, 1000);
    // As is the prototype's own loss at Ws, so the stopband edges sit exactly on the spec and only
    // the allowance separates the ladder from it.
    const double as = PrototypeLossDb(ch, n, ap, band.ws);
    std::ostringstream trace;
    trace << (ch == Characteristic::WW ? "W-W" : "T-W") << " n " << n << " Ap " << ap << " w " << w
          << (topology == CouplingTopology::TopC ? " top-C" : " top-L") << " Ws " << band.ws;
    SCOPED_TRACE(trace.str());

    const CoupledResonatorOutcome outcome =
        DesignCoupledResonator(Request(ch, n, ap, band, z, topology));
    // get_if gives null for a design. The refusal text is evaluated only when the assertion fails,
    // so a null refusal is never dereferenced.
    const auto* refusal = std::get_if<CoupledResonatorRefusal>(&outcome);
    ASSERT_EQ(refusal, nullptr) << CoupledRefusalText(*refusal);
    const auto& d = std::get<CoupledResonatorDesign>(outcome);
    ExpectCoupledStructure(d, n, topology, z);

    // Edges, by the check that --check uses (its passband maximum is the
    // true one: FindPassbandMaximum.CoupledLaddersReachTheirTruePeak), and
    // against the maximum refined here.
    const FilterSpec spec = BandSpec(ch, ap, as, band, z);
    const SpecificationCheck check = CheckSpecification(d.circuit, spec);
    ASSERT_TRUE(check.maximum.found);
    // Sixty samples per resonator across the band, before refinement.
    const Extrema e = PassbandExtrema(d.circuit, spec, 60 * n);
    const double maximum = PassbandMaximumLoss(d.circuit, spec, e);
    // A corrected design has its largest transfer at 0 dB.
    EXPECT_NEAR(maximum, 0, 1e-9);
    for (const EdgeCheck& e : check.edges) {
      if (e.edge.passband) {
        // The check's own edge figure is held to 0.01 dB, and the edge against the refined maximum
        // below is held to 1e-6 dB.
        EXPECT_NEAR(e.relative_loss_db, ap, 0.01) << e.edge.name;
        const double relative = Loss(d.circuit, e.edge.frequency) - maximum;
        EXPECT_NEAR(relative, ap, 1e-6) << e.edge.name;
        worst_edge = std::max(worst_edge, std::fabs(relative - ap));
      } else {
        // The prototype's As at Ws, less the allowance on the weak side.
        const double allowance = StopbandAllowanceDb(topology, n, fo, e.edge.frequency);
        EXPECT_GE(e.relative_loss_db, as - allowance - 0.01) << e.edge.name;
      }
    }
    // The corrected edge errors the design reports are zero.
    EXPECT_NEAR(d.corrected.lower_db, 0, 1e-6);
    EXPECT_NEAR(d.corrected.upper_db, 0, 1e-6);

    // The design flow lists this ladder, and the circuit of its listing is
    // the one analysed here, its parts named by the resonators.
    DesignRequest flow;
    // The same spec goes through the design flow at order 2n, the band-pass order of n resonators.
    flow.spec = spec;
    flow.coupling = topology;
    const LadderStep step = SynthesizeDesignLadder(flow, 2 * n);
    ASSERT_TRUE(step.synthesis.has_value()) << step.refusal.value_or("");
    // The flow's listing is turned into a circuit so that it can be compared with the design arm
    // by arm.
    const LadderCircuit listed = BuildLadderCircuit(spec, n, step.synthesis->listing);
    ASSERT_EQ(listed.arms.size(), d.circuit.arms.size());
    for (std::size_t i = 0; i < listed.arms.size(); ++i) {
      const Arm& a = listed.arms[i];
      EXPECT_EQ(a.inductance, d.circuit.arms[i].inductance) << i;
      EXPECT_EQ(a.capacitance, d.circuit.arms[i].capacitance) << i;
      // Listing numbers follow the resonators. Index 2k is the coupling into resonator k + 1 and
      // carries number k; index 2k + 1 is resonator k + 1. So index 0 couples 0 to 1 and index 2
      // couples 1 to 2, as the netlist names C0-1 and C1-2 show.
      EXPECT_EQ(a.number, static_cast<int>((i + 1) / 2)) << i;
      EXPECT_EQ(a.coupled_to,
                i % 2 == 0 ? std::optional<int>(static_cast<int>(i / 2) + 1) : std::nullopt)
          << i;
    }
    // The listed circuit carries its coupling data.
    ASSERT_TRUE(listed.coupled.has_value());

    // The passband's shape.
    if (ch == Characteristic::TW) {
      // n reflection zeros at 0 dB between n − 1 valleys at Ap.
      EXPECT_EQ(e.minima.size(), static_cast<std::size_t>(n));
      EXPECT_EQ(e.maxima.size(), static_cast<std::size_t>(n - 1));
      for (double v : e.minima)
        EXPECT_NEAR(v, 0, 1e-6);
      for (double v : e.maxima)
        EXPECT_NEAR(v, ap, 1e-6);
      // The design's own passband figure must also be Ap for T-W.
      EXPECT_NEAR(d.passband_loss_db, ap, 1e-6);
    } else {
      // At ω' = cos(iπ/n) the prototype's loss; nowhere above Ap.
      for (int i = 0; i <= n; ++i) {
        const double x = std::cos(i * kPi / n);
        const double f = FrequencyAt(spec, x);
        EXPECT_NEAR(Loss(d.circuit, f), PrototypeLossDb(ch, n, ap, x), 1e-6) << i;
      }
      for (double v : e.maxima)
        EXPECT_LE(v, ap + 1e-6);
      // And between them near it.
      for (int i = 0; i <= 8 * n; ++i) {
        // A grid eight times denser than the nodes, where the ladder only approximates the
        // prototype.
        const double x = std::cos(i * kPi / (8 * n));
        const double f = FrequencyAt(spec, x);
        // Each error is taken relative to Ap, and the largest is kept.
        worst_shape = std::max(worst_shape,
                               std::fabs(Loss(d.circuit, f) - PrototypeLossDb(ch, n, ap, x)) / ap);
      }
    }
  }
  // Between the nodes a W-W ladder keeps near the prototype (the worst case,
  // at 30 % and order 10, within about an eighth of Ap).
  EXPECT_LT(worst_shape, 0.2);
  // RecordProperty writes these figures into the test report.
  RecordProperty("worst_edge_error_db", Figure(worst_edge));
  RecordProperty("worst_w_w_shape_error_per_ap", Figure(worst_shape));
}

// The passband maximum that the check measures from (FindPassbandMaximum)
// of coupled ladders, whose peaks lie beside the closed-form angles of the
// exact transform: it is the least loss of a dense sweep between fc1 and
// fc2 (refined by golden sections at the sweep's best point), not above it
// and at most a hair below; corrected designs have their peaks at 0 dB.
TEST(FindPassbandMaximum, CoupledLaddersReachTheirTruePeak) {
  struct Case {
    Characteristic ch;
    int n;
    double ap, w;
    CouplingTopology topology;
  };
  // T-W and W-W, both topologies, widths from 2 % to 30 %, all at 10 MHz with Ws 3.
  const Case cases[] = {
      {Characteristic::TW, 4, 0.5, 0.02, CouplingTopology::TopC},
      {Characteristic::TW, 7, 0.1, 0.2, CouplingTopology::TopL},
      {Characteristic::TW, 10, 0.01, 0.3, CouplingTopology::TopC},
      {Characteristic::WW, 5, 3.0, 0.1, CouplingTopology::TopC},
      {Characteristic::WW, 8, 1.0, 0.25, CouplingTopology::TopL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " resonators, w " + std::to_string(c.w));
    const Band band{10e6, c.w * 10e6, 3};
    const CoupledResonatorOutcome outcome =
        DesignCoupledResonator(Request(c.ch, c.n, c.ap, band, 50, c.topology));
    ASSERT_TRUE(std::holds_alternative<CoupledResonatorDesign>(outcome));
    const LadderCircuit& circuit = std::get<CoupledResonatorDesign>(outcome).circuit;
    const FilterSpec spec = BandSpec(c.ch, c.ap, 40, band, 50);
    const PassbandMaximum m = FindPassbandMaximum(circuit, spec);
    ASSERT_TRUE(m.found);

    double best_f = spec.fc1;
    double dense = std::numeric_limits<double>::infinity();
    // 40001 points from fc1 to fc2, of which the least loss and its index are kept.
    const std::vector<double> f = SweepFrequencies(spec.fc1, spec.fc2, 40001, true);
    std::size_t at = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const double loss = Loss(circuit, f[i]);
      if (loss < dense) {
        dense = loss;
        best_f = f[i];
        at = i;
      }
    }
    // Golden sections between the best point's neighbours.
    double lo = f[at > 0 ? at - 1 : at], hi = f[at + 1 < f.size() ? at + 1 : at];
    // 100 steps shrink the bracket to 0.618^100 of its width, about 1e-21, far below any frequency
    // step. The search assumes a single minimum inside the bracket.
    for (int k = 0; k < 100; ++k) {
      // a and b lie 0.382 in from each end and are both recomputed each step, so each step costs
      // two losses.
      const double a = lo + 0.382 * (hi - lo);
      const double b = hi - 0.382 * (hi - lo);
      if (Loss(circuit, a) < Loss(circuit, b)) {
        hi = b;
      } else {
        lo = a;
      }
    }
    // The loss at the final midpoint can only lower the dense figure.
    dense = std::min(dense, Loss(circuit, 0.5 * (lo + hi)));
    // FindPassbandMaximum must match the refined figure to 1e-9 dB either way.
    EXPECT_LE(m.loss_db, dense + 1e-9) << best_f;
    EXPECT_GE(m.loss_db, dense - 1e-9);
    EXPECT_NEAR(m.loss_db, 0, 1e-9);
    // The reported frequency must reproduce the reported loss.
    EXPECT_NEAR(Loss(circuit, m.frequency), m.loss_db, 1e-12);
  }
}

// The stopband difference that the header documents: below the prototype
// by at most the allowance on the weak side, above it on the other, at
// frequencies from the stopband edge outward.
TEST(CoupledResonator, StopbandStaysWithinTheAllowance) {
  struct Case {
    Characteristic ch;
    int n;
    double w;
    CouplingTopology topology;
  };
  // Both topologies, orders 2 to 20, widths from 1 % to 30 %.
  const Case cases[] = {
      {Characteristic::TW, 2, 0.3, CouplingTopology::TopC},
      {Characteristic::TW, 10, 0.3, CouplingTopology::TopC},
      {Characteristic::WW, 7, 0.1, CouplingTopology::TopC},
      {Characteristic::WW, 20, 0.01, CouplingTopology::TopC},
      {Characteristic::TW, 4, 0.02, CouplingTopology::TopL},
      {Characteristic::WW, 10, 0.2, CouplingTopology::TopL},
      {Characteristic::TW, 10, 0.3, CouplingTopology::TopL},
      {Characteristic::TW, 17, 0.05, CouplingTopology::TopL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.w));
    // Every case uses Ap 0.5.
    const double ap = 0.5;
    const Band band{1e6, c.w * 1e6, 1.5};
    const auto outcome = DesignCoupledResonator(Request(c.ch, c.n, ap, band, 50, c.topology));
    const auto* d = std::get_if<CoupledResonatorDesign>(&outcome);
    ASSERT_NE(d, nullptr);
    // Prototype frequencies run from just past the edge out to 30 times it, on both sides of the
    // band.
    for (double x : {1.05, 1.5, 2.0, 3.0, 5.0, 10.0, 30.0}) {
      for (double sign : {-1.0, 1.0}) {
        // As 0: here the spec serves only for the frequency transform.
        const FilterSpec spec = BandSpec(c.ch, ap, 0, band, 50);
        // Index 0 gives the frequency below the band, for the negative side.
        const double f = PrototypeToFrequencies(spec, x)[sign < 0 ? 0 : 1];
        const double prototype = PrototypeLossDb(c.ch, c.n, ap, x);
        if (prototype > 250) continue;  // beyond the double range of the chain
        const double loss = Loss(d->circuit, f);
        const double allowance = StopbandAllowanceDb(c.topology, c.n, band.fo, f);
        // The loss is never below the prototype by more than the allowance, with 0.01 dB of slack.
        EXPECT_GE(loss, prototype - allowance - 0.01) << x * sign;
        if (allowance == 0) {
          EXPECT_GE(loss, prototype - 0.01) << x * sign;
        }
      }
    }
  }
}

// The uncorrected figures are those of the textbook inverter design, and
// that design is the one the formulas give (top-C: Matthaei, Young and
// Jones 8.11 with the end couplings into Z by a series capacitor).
TEST(CoupledResonator, UncorrectedDesignIsTheTextbookInverterLadder) {
  struct Case {
    Characteristic ch;
    int n;
    double ap;
    double w;
  };
  // Four resonators at 1.87 %, five at 5 % and three at 20 %, all at 10.7 MHz.
  const Case cases[] = {{Characteristic::TW, 4, 0.5, 0.0187},
                        {Characteristic::WW, 5, 3, 0.05},
                        {Characteristic::TW, 3, 0.1, 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.w));
    const double z = 50;
    const Band band{10.7e6, c.w * 10.7e6, 3};
    CoupledResonatorRequest request = Request(c.ch, c.n, c.ap, band, z, CouplingTopology::TopC);
    // ω0 = 2π·fo.
    const double w0 = kTwoPi * band.fo;
    // A fixed 1 µH, so the formulas below and the design use the same resonator.
    const double l = 1e-6;
    request.resonator_inductance = l;
    const auto outcome = DesignCoupledResonator(request);
    const auto* d = std::get_if<CoupledResonatorDesign>(&outcome);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->uncorrected_circuit.has_value());
    ASSERT_TRUE(d->uncorrected.has_value());

    // The formulas.
    const std::vector<double> g = GValues(c.ch, c.n, c.ap);
    // b = 1/(ω0·L) is the inductor's susceptance at ω0, and b/ω0 is the capacitance that tunes it
    // to fo. For 1 µH at 10.7 MHz that is about 221 pF.
    const double b = 1 / (w0 * l);
    // The conductance of the Z terminations.
    const double gz = 1 / z;
    std::vector<double> coupling(static_cast<std::size_t>(c.n + 1));
    std::vector<double> absorbed(coupling.size());
    // There are n + 1 couplings: the first and last into Z, the rest between resonators.
    for (int k = 0; k <= c.n; ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (k == 0 || k == c.n) {
        // The end inverter J = √(G·b·w/(g·g')) is realized as a series capacitor into Z, and the
        // square root below needs J < G.
        const double j = std::sqrt(gz * b * c.w / (g[i] * g[i + 1]));
        // The series capacitor that gives inverter J at ω0.
        coupling[i] = j / (w0 * std::sqrt(1 - std::pow(j / gz, 2)));
        // The end capacitor in series with Z loads the resonator like a shunt capacitance C/(1 +
        // (ω0·C·Z)²), which the tuning capacitor has to give back.
        absorbed[i] = coupling[i] / (1 + std::pow(w0 * coupling[i] * z, 2));
      } else {
        // An interior inverter J = w·b/√(g·g') is a capacitor J/ω0. It takes its full value from
        // each neighbour's tuning.
        coupling[i] = c.w * b / std::sqrt(g[i] * g[i + 1]) / w0;
        absorbed[i] = coupling[i];
      }
    }
    const LadderCircuit& t = *d->uncorrected_circuit;
    ASSERT_EQ(t.arms.size(), static_cast<std::size_t>(2 * c.n + 1));
    for (int k = 0; k <= c.n; ++k) {
      const auto i = static_cast<std::size_t>(k);
      // Arm 2k is coupling k, and arm 2k + 1 is the resonator after it. Both are compared to a
      // part in a billion.
      EXPECT_NEAR(t.arms[2 * i].capacitance, coupling[i], 1e-9 * coupling[i]) << k;
      if (k < c.n) {
        const double tuning = b / w0 - absorbed[i] - absorbed[i + 1];
        // The tolerance is relative to the full resonant capacitance, since the tuning capacitor
        // is a difference that can be small.
        EXPECT_NEAR(t.arms[2 * i + 1].capacitance, tuning, 1e-9 * b / w0) << k;
        EXPECT_DOUBLE_EQ(t.arms[2 * i + 1].inductance, l);
      }
    }

    // Its edge errors, measured by the independent check.
    const FilterSpec spec = BandSpec(c.ch, c.ap, 40, band, z);
    const SpecificationCheck check = CheckSpecification(t, spec);
    // edges[0] and edges[1] are read as fc1 and fc2. The design's uncorrected figures must be
    // their losses minus Ap.
    EXPECT_NEAR(check.edges[0].relative_loss_db - c.ap, d->uncorrected->lower_db, 1e-6);
    EXPECT_NEAR(check.edges[1].relative_loss_db - c.ap, d->uncorrected->upper_db, 1e-6);
  }
}

// The textbook design drifts as the band widens; the corrected one does not.
TEST(CoupledResonator, TextbookEdgesDriftWithBandwidthTheCorrectedOnesDoNot) {
  // For each topology the width grows from 0.5 % to 30 %, with T-W order 7 and Ap 0.5.
  for (CouplingTopology topology : {CouplingTopology::TopC, CouplingTopology::TopL}) {
    double previous = 0;
    for (double w : {0.005, 0.02, 0.1, 0.3}) {
      const auto outcome = DesignCoupledResonator(
          Request(Characteristic::TW, 7, 0.5, {1e6, w * 1e6, 3}, 50, topology));
      const auto* d = std::get_if<CoupledResonatorDesign>(&outcome);
      ASSERT_NE(d, nullptr);
      ASSERT_TRUE(d->uncorrected.has_value());
      const double drift =
          std::max(std::fabs(d->uncorrected->lower_db), std::fabs(d->uncorrected->upper_db));
      // The textbook error must rise strictly with each wider band.
      EXPECT_GT(drift, previous) << w;
      previous = drift;
      // The corrected errors stay below 1e-9 dB at every width.
      EXPECT_LT(std::max(std::fabs(d->corrected.lower_db), std::fabs(d->corrected.upper_db)), 1e-9);
    }
    EXPECT_GT(previous, 1.0);  // more than a dB off at 30 %
  }
}

// ---------------------------------------------------------------------------
// The 10.7 MHz IF filter: T-W, Ap 0.5 dB, As 40 dB, 200 kHz, Ws 3, 50 Ω,
// top-C with 1 µH resonators.

struct IfFilter {
  // A 10.7 MHz centre and 200 kHz width, so the stopband is 600 kHz wide.
  Band band{10.7e6, 200e3, 3};
  double ap = 0.5;
  double as = 40;
  double z = 50;
  // The order is computed from the spec, then asserted to be 4.
  int n = OrderFor(Characteristic::TW, 0.5, 40, 3);
  FilterSpec Spec() const { return BandSpec(Characteristic::TW, ap, as, band, z); }
  // std::get throws if the design is refused, which fails the calling test.
  CoupledResonatorDesign Design() const {
    CoupledResonatorRequest r = Request(Characteristic::TW, n, ap, band, z, CouplingTopology::TopC);
    r.resonator_inductance = 1e-6;
    return std::get<CoupledResonatorDesign>(DesignCoupledResonator(r));
  }
};

TEST(CoupledResonator, IfFilterHasBuyablePartsAndMeetsItsSpecification) {
  const IfFilter f;
  ASSERT_EQ(f.n, 4);
  const CoupledResonatorDesign d = f.Design();
  ExpectCoupledStructure(d, f.n, CouplingTopology::TopC, f.z);
  EXPECT_EQ(d.resonator_inductance, 1e-6);
  // Every arm's capacitor, couplings and tuning alike, must lie between 1 pF and 1 nF.
  for (const Arm& arm : d.circuit.arms) {
    EXPECT_GE(arm.capacitance, 1e-12) << arm.number;
    EXPECT_LE(arm.capacitance, 1e-9) << arm.number;
  }
  const SpecificationCheck check = CheckSpecification(d.circuit, f.Spec());
  // all_pass covers the passband and stopband edges together.
  EXPECT_TRUE(check.all_pass);
  for (const EdgeCheck& e : check.edges) {
    if (e.edge.passband) {
      EXPECT_NEAR(e.relative_loss_db, f.ap, 0.01) << e.edge.name;
    }
  }
  // The textbook design misses its edges by a tenth of a dB or more.
  ASSERT_TRUE(d.uncorrected.has_value());
  EXPECT_GT(std::max(std::fabs(d.uncorrected->lower_db), std::fabs(d.uncorrected->upper_db)), 0.1);
}

// One point of ngspice output: frequency in Hz and loss in dB.
struct SpicePoint {
  double frequency;
  double loss_db;
};

std::vector<SpicePoint> RunNgspice(const LadderCircuit& circuit, const SpiceSweep& sweep,
                                   const std::filesystem::path& dir) {
  // The same file names are used on every call, so each call overwrites the last.
  const std::filesystem::path cir = dir / "ladder.cir";
  const std::filesystem::path data = dir / "out.txt";
  {
    std::ofstream file(cir);
    file << SpiceNetlist(circuit, sweep);
  }
  const std::filesystem::path wrapper = dir / "wrapper.cir";
  {
    std::ofstream file(wrapper);
    // wr_singlescale writes one frequency column followed by the real and imaginary parts of
    // v(out). numdgt=17 prints full double precision, so comparisons at 1e-6 dB mean something.
    file << "* wrapper\n.include " << cir.string() << "\n.control\nset wr_singlescale\n"
         << "set numdgt=17\nrun\nwrdata " << data.string() << " v(out)\n.endc\n.end\n";
  }
  // -b runs ngspice in batch mode, without its prompt.
  const test_support::ProcessResult run = RunProcess({kNgspice, "-b", wrapper.string()}, dir);
  // EXPECT rather than ASSERT: a failed run returns a short or empty list, which the caller's size
  // check catches.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::vector<SpicePoint> points;
  std::istringstream in(test_support::ReadFile(data));
  double f = 0;
  double re = 0;
  double im = 0;
  // Triples are read until the text ends, and the loss is −20·log10|v(out)|.
  while (in >> f >> re >> im)
    points.push_back({f, -20 * std::log10(std::hypot(re, im))});
  return points;
}

// ngspice runs the netlist of the written circuit: fc1 and fc2 lie Ap below
// the largest transfer of a dense sweep of the passband, as the analysis has
// them.
TEST(CoupledResonator, NgspiceFindsTheIfFiltersEdges) {
  if (!Executable(kNgspice)) GTEST_SKIP() << "ngspice is not installed";
  const IfFilter f;
  const CoupledResonatorDesign d = f.Design();
  const FilterSpec spec = f.Spec();
  const test_support::ScratchDirectory dir("coupled-if");
  // A linear sweep from fc1 to fc2: its ends are the edges.
  const std::vector<SpicePoint> points =
      RunNgspice(d.circuit, {false, 4001, spec.fc1, spec.fc2}, dir.path());
  ASSERT_EQ(points.size(), 4001u);
  EXPECT_NEAR(points.front().frequency, spec.fc1, 1e-6 * spec.fc1);
  EXPECT_NEAR(points.back().frequency, spec.fc2, 1e-6 * spec.fc2);
  double least = std::numeric_limits<double>::infinity();
  for (const SpicePoint& p : points) {
    least = std::min(least, p.loss_db);
    // Each ngspice point must match the independent analysis at the same frequency within 1e-6 dB.
    EXPECT_NEAR(p.loss_db, Loss(d.circuit, p.frequency), 1e-6) << p.frequency;
  }
  // The largest transfer across the passband must sit at 0 dB.
  EXPECT_NEAR(least, 0, 1e-4);
  EXPECT_NEAR(points.front().loss_db - least, f.ap, 0.01);
  EXPECT_NEAR(points.back().loss_db - least, f.ap, 0.01);
  RecordProperty("ngspice_fc1_db", Figure(points.front().loss_db - least));
  RecordProperty("ngspice_fc2_db", Figure(points.back().loss_db - least));

  // And the stopband edges.
  const std::vector<SpicePoint> stop =
      RunNgspice(d.circuit, {false, 3, spec.fs1, spec.fs2}, dir.path());
  // Three points from fs1 to fs2; only the two end points are used.
  ASSERT_EQ(stop.size(), 3u);
  // The stopband ends must reach As below the largest transfer.
  for (const SpicePoint& p : {stop.front(), stop.back()})
    EXPECT_GE(p.loss_db - least, f.as) << p.frequency;
  EXPECT_NEAR(stop.front().frequency, spec.fs1, 1e-6 * spec.fs1);
  EXPECT_NEAR(stop.back().frequency, spec.fs2, 1e-6 * spec.fs2);
}

// quarnel-calc's netlist of the IF filter as the README gives it, swept by
// ngspice from fc1 to fc2: both ends Ap below the largest transfer.
TEST(CoupledResonator, NgspiceRunsTheNetlistThatQuarnelCalcWrites) {
  if (!Executable(kNgspice)) GTEST_SKIP() << "ngspice is not installed";
  const IfFilter f;
  const FilterSpec spec = f.Spec();
  const test_support::ScratchDirectory dir("coupled-calc");
  const std::filesystem::path cir = dir.path() / "if.cir";
  char sweep[96];
  // %.17g writes the edges so that they read back as the same doubles.
  std::snprintf(sweep, sizeof sweep, "lin:%.17g:%.17g:4001", spec.fc1, spec.fc2);
  // The built quarnel-calc designs the IF filter from the command line and writes its netlist.
  const test_support::ProcessResult calc = RunProcess({QUARNEL_CALC_PATH,
                                                       "--form",
                                                       "bpf",
                                                       "--char",
                                                       "tw",
                                                       "--ap",
                                                       "0.5",
                                                       "--as",
                                                       "40",
                                                       "--fo",
                                                       "10.7M",
                                                       "--fb",
                                                       "200k",
                                                       "--ws",
                                                       "3",
                                                       "--z",
                                                       "50",
                                                       "--topology",
                                                       "top-c",
                                                       "--resonator-l",
                                                       "1u",
                                                       "--sweep",
                                                       sweep,
                                                       "--spice",
                                                       cir.string()},
                                                      dir.path());
  ASSERT_EQ(calc.status, 0) << calc.err;
  const std::string netlist = test_support::ReadFile(cir);
  // Part names follow the couplings and resonators: C0-1 and C4-5 are the end couplings of the
  // four resonators, L1 and C1 form resonator 1, and C1-2 couples resonators 1 and 2.
  for (const char* part : {"\nC0-1 ", "\nL1 ", "\nC1 ", "\nC1-2 ", "\nC4-5 "})
    EXPECT_NE(netlist.find(part), std::string::npos) << part << netlist;
  const std::filesystem::path data = dir.path() / "out.txt";
  const std::filesystem::path wrapper = dir.path() / "wrapper.cir";
  // The temporary stream writes the wrapper and is closed at the end of the statement.
  std::ofstream(wrapper) << "* wrapper\n.include " << cir.string()
                         << "\n.control\nset wr_singlescale\nset numdgt=17\nrun\nwrdata "
                         << data.string() << " v(out)\n.endc\n.end\n";
  const test_support::ProcessResult run =
      RunProcess({kNgspice, "-b", wrapper.string()}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The fragments match words starting in either letter case. Each find gives npos when absent,
  // and the unsigned sum equals 2·npos only when both are absent.
  for (const char* complaint : {"arning", "rror"})
    EXPECT_EQ(run.out.find(complaint) + run.err.find(complaint), 2 * std::string::npos);
  std::vector<SpicePoint> points;
  std::istringstream in(test_support::ReadFile(data));
  for (double fr = 0, re = 0, im = 0; in >> fr >> re >> im;)
    points.push_back({fr, -20 * std::log10(std::hypot(re, im))});
  ASSERT_EQ(points.size(), 4001u);
  double least = std::numeric_limits<double>::infinity();
  for (const SpicePoint& p : points)
    least = std::min(least, p.loss_db);
  EXPECT_NEAR(least, 0, 1e-4);
  EXPECT_NEAR(points.front().loss_db - least, f.ap, 0.01);
  EXPECT_NEAR(points.back().loss_db - least, f.ap, 0.01);
}

// Parts of a preferred series: one inductance for every resonator, the
// capacitors designed again around it. With the parts at the values of that
// second design the edges are exact again; rounded, they stay near.
TEST(CoupledResonator, PreferredPartsKeepOneInductanceAndTheEdges) {
  struct Case {
    Characteristic ch;
    CouplingTopology topology;
    const char* inductance;  // as typed: off the series
    PreferredSeries series;
    double rounded;  // H, the nearest value of the series
  };
  // Each typed inductance lies off its series; rounded holds the nearest member.
  const Case cases[] = {
      {Characteristic::TW, CouplingTopology::TopC, "1.25u", PreferredSeries::E192, 1.26e-6},
      {Characteristic::WW, CouplingTopology::TopC, "1.32u", PreferredSeries::E96, 1.33e-6},
      {Characteristic::TW, CouplingTopology::TopL, "0.8u", PreferredSeries::E96, 0.806e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inductance);
    // Ap 0.5, As 30, Ws 3, a 10.7 MHz centre, 1 MHz width and 50 Ω, as a user would type them.
    std::map<Field, std::string> fields = {{Field::Ap, "0.5"}, {Field::As, "30"},
                                           {Field::Ws, "3"},   {Field::Fo, "10.7M"},
                                           {Field::Fb, "1M"},  {Field::Z, "50"}};
    test_support::DesignChoices choices;
    choices.coupling = c.topology;
    // ParseNumber reads the SI suffix, so "1.25u" is 1.25e-6 H.
    choices.resonator_inductance = ParseNumber(c.inductance);
    const test_support::DesignRun run =
        test_support::RunDesign({FilterForm::BPF, c.ch, Termination::RR}, fields, choices);
    // The first warning, if there is one, explains a missing circuit.
    ASSERT_TRUE(run.circuit.has_value()) << (run.seam.warnings.empty() ? "" : run.seam.warnings[0]);
    RealFilterOptions options;
    options.series = c.series;
    // Every part is rounded to the case's series.
    const RealCircuit real = MakeRealCircuit(*run.circuit, options);
    ASSERT_EQ(real.circuit.arms.size(), run.circuit->arms.size());
    // This starts from the rounded circuit, so the shunt inductors keep their rounded value; the
    // loop restores the exact value of every other part.
    LadderCircuit redesigned = real.circuit;  // the second design's values
    // The index into real.rounded, which lists the arms in order: one entry for a coupling, and
    // two for a resonator, inductor then capacitor.
    std::size_t part = 0;
    for (std::size_t i = 0; i < real.circuit.arms.size(); ++i) {
      const Arm& arm = real.circuit.arms[i];
      Arm& exact = redesigned.arms[i];
      // Only the couplings, at even indices, carry coupled_to.
      EXPECT_EQ(arm.coupled_to.has_value(), i % 2 == 0);
      if (arm.placement == ArmPlacement::Shunt) {
        EXPECT_NEAR(arm.inductance, c.rounded, 1e-15);  // one value for all
        ASSERT_EQ(real.rounded[part].name, "L" + std::to_string(arm.number));
        // The exact inductance recorded is the typed one. The exact capacitors belong to the
        // second design around the rounded inductance.
        EXPECT_EQ(real.rounded[part].exact, *choices.resonator_inductance);
        ++part;
        // The capacitor's entry follows the inductor's.
        exact.capacitance = real.rounded[part++].exact;
      } else {
        // A coupling holds an inductor or a capacitor, depending on the topology.
        double& value = HasInductor(arm.kind) ? exact.inductance : exact.capacitance;
        value = real.rounded[part++].exact;
      }
    }
    // Every rounded entry must have been used.
    ASSERT_EQ(part, real.rounded.size());
    FilterSpec spec = run.state;
    // as_const makes both pointers const, so the initializer list has one element type.
    for (const LadderCircuit* circuit : {&std::as_const(redesigned), &real.circuit}) {
      const SpecificationCheck check = CheckSpecification(*circuit, spec);
      // Exact values must keep the edges within 0.01 dB of Ap; rounded parts within 0.5 dB.
      const double tolerance = circuit == &redesigned ? 0.01 : 0.5;
      for (const EdgeCheck& e : check.edges) {
        if (e.edge.passband) {
          EXPECT_NEAR(e.relative_loss_db, 0.5, tolerance)
              << e.edge.name << (circuit == &redesigned ? " designed again" : " rounded");
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Losses of real parts.

// Narrow bands and high Q, where the classic estimate 4.343·Σg·fo/(fb·Qu)
// (Cohn) holds to first order: the inductors' Q is the resonators' Qu.
TEST(CoupledResonator, MidbandLossFollowsTheClassicEstimate) {
  struct Case {
    Characteristic ch;
    int n;
    double ap;
    CouplingTopology topology;
    double tolerance;  // relative
  };
  const Case cases[] = {
      {Characteristic::WW, 3, 3.0, CouplingTopology::TopC, 0.02},
      {Characteristic::WW, 6, 3.0, CouplingTopology::TopL, 0.03},
      {Characteristic::TW, 5, 0.1, CouplingTopology::TopC, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // A 1 MHz centre and 5 kHz width, so fo/fb = 200.
    const Band band{1e6, 0.005e6, 3};
    const auto outcome = DesignCoupledResonator(Request(c.ch, c.n, c.ap, band, 50, c.topology));
    const auto& d = std::get<CoupledResonatorDesign>(outcome);
    const std::vector<double> g = GValues(c.ch, c.n, c.ap);
    double sum = 0;
    for (int k = 1; k <= c.n; ++k)
      sum += g[static_cast<std::size_t>(k)];
    // A Q high enough that the loss stays small and the first-order estimate holds.
    const double q = 20000;
    // For W-W with n 3 and Ap 3 dB, Σg ≈ 4.0, so the estimate is 4.343·4.0·200/20000 ≈ 0.17 dB.
    const double classic = 4.343 * sum * band.fo / (band.fb * q);
    LadderCircuit lossy_q = d.circuit;
    lossy_q.inductor_q = q;
    const MidbandLoss m = MidbandLossAt(lossy_q, band.fo);
    EXPECT_NEAR(m.added_db, classic, c.tolerance * classic);
    // The Q for 1 dB, and the loss there.
    const std::optional<double> q1 =
        InductorQForMidbandLoss(d.circuit, band.fo, 1.0, std::numeric_limits<double>::infinity());
    ASSERT_TRUE(q1.has_value());
    // By the same estimate, 1 dB needs Q ≈ 4.343·Σg·fo/fb, about 3470 for the W-W case; the Q
    // found must be within 10 % of it.
    EXPECT_NEAR(*q1, 4.343 * sum * band.fo / band.fb, 0.1 * *q1);
    LadderCircuit lossy = d.circuit;
    lossy.inductor_q = *q1;
    // The lossless loss at fo is subtracted, so only the loss the Q adds is compared with 1 dB.
    EXPECT_NEAR(LadderLossDb(lossy, band.fo) - m.lossless_loss_db, 1.0, 1e-6);
  }
}

// The IF filter with Q 100 inductors: about 11 dB in the middle whatever
// the topology (Qu × bandwidth decides), and the Q that brings it under
// 1 dB.
TEST(CoupledResonator, IfFilterLosesTheSameWithEitherTopology) {
  const IfFilter f;
  double losses[2] = {0, 0};
  double needed[2] = {0, 0};
  int i = 0;
  for (CouplingTopology topology : {CouplingTopology::TopC, CouplingTopology::TopL}) {
    const auto outcome =
        DesignCoupledResonator(Request(Characteristic::TW, f.n, f.ap, f.band, f.z, topology));
    const auto& d = std::get<CoupledResonatorDesign>(outcome);
    LadderCircuit lossy = d.circuit;
    // Q 100 is far below what this filter needs for 1 dB.
    lossy.inductor_q = 100;
    losses[i] = MidbandLossAt(lossy, f.band.fo).added_db;
    needed[i] = *InductorQForMidbandLoss(d.circuit, f.band.fo, 1.0,
                                         std::numeric_limits<double>::infinity());
    ++i;
  }
  RecordProperty("q100_top_c_db", Figure(losses[0]));
  RecordProperty("q100_top_l_db", Figure(losses[1]));
  RecordProperty("q_for_1db_top_c", Figure(needed[0]));
  // The loss at Q 100 must land between 9 and 15 dB for both topologies.
  for (double loss : losses) {
    EXPECT_GT(loss, 9);
    EXPECT_LT(loss, 15);
  }
  // The two topologies must agree within 5 %, both in the loss and in the Q needed.
  EXPECT_NEAR(losses[0], losses[1], 0.05 * losses[0]);
  EXPECT_NEAR(needed[0], needed[1], 0.05 * needed[0]);
  // The classic estimate: 4.343·Σg·fo/fb for 1 dB.
  const std::vector<double> g = GValues(Characteristic::TW, f.n, f.ap);
  double sum = 0;
  for (int k = 1; k <= f.n; ++k)
    sum += g[static_cast<std::size_t>(k)];
  // Here Σg ≈ 6.07 and fo/fb = 53.5, so the estimate is about 1410, held to 15 %.
  EXPECT_NEAR(needed[0], 4.343 * sum * f.band.fo / f.band.fb, 0.15 * needed[0]);
}

// ---------------------------------------------------------------------------
// Refusals.

// An inductance out of range names the limit, which works, while a value
// a little beyond it does not. At the upper limit of top-C an end tuning
// capacitor vanishes; at the lower limit the end couplings are as strong as
// a series element gets (their reactance at fo a small part of Z), and the
// equal-ripple design ceases to exist just beyond.
TEST(CoupledResonator, InductanceOutOfRangeNamesTheLimitThatWorks) {
  struct Case {
    CouplingTopology topology;
    double inductance;  // H
    CoupledRefusalReason reason;
  };
  // A huge and a tiny inductance for top-C, a tiny one for top-L.
  const Case cases[] = {
      {CouplingTopology::TopC, 100e-6, CoupledRefusalReason::InductanceTooLarge},
      {CouplingTopology::TopC, 0.1e-9, CoupledRefusalReason::InductanceTooSmall},
      {CouplingTopology::TopL, 0.1e-9, CoupledRefusalReason::InductanceTooSmall},
  };
  const IfFilter f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inductance);
    CoupledResonatorRequest r = Request(Characteristic::TW, f.n, f.ap, f.band, f.z, c.topology);
    r.resonator_inductance = c.inductance;
    const auto outcome = DesignCoupledResonator(r);
    const auto* refusal = std::get_if<CoupledResonatorRefusal>(&outcome);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->reason, c.reason);
    // The refusal must carry the limit value.
    ASSERT_TRUE(refusal->limit.has_value());
    const std::string text = CoupledRefusalText(*refusal);
    // The text must give the limit in henries.
    EXPECT_NE(text.find("H"), std::string::npos) << text;

    const bool too_large = c.reason == CoupledRefusalReason::InductanceTooLarge;
    // The limit itself must yield a design, while 0.1 % further out must be refused, so the limit
    // is tight.
    r.resonator_inductance = *refusal->limit;
    const auto at_limit = DesignCoupledResonator(r);
    const auto* d = std::get_if<CoupledResonatorDesign>(&at_limit);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->resonator_inductance, *refusal->limit);
    // The value moves away from the working range: up for a too-large inductance, down for a
    // too-small one.
    r.resonator_inductance = *refusal->limit * (too_large ? 1.001 : 1 / 1.001);
    EXPECT_TRUE(std::holds_alternative<CoupledResonatorRefusal>(DesignCoupledResonator(r)));

    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0;
    // The odd indices are the resonators' tuning capacitors.
    for (std::size_t i = 1; i < d->circuit.arms.size(); i += 2) {
      smallest = std::min(smallest, d->circuit.arms[i].capacitance);
      largest = std::max(largest, d->circuit.arms[i].capacitance);
    }
    if (too_large) {
      // At the upper limit one tuning capacitor is nearly gone, below a thousandth of the largest.
      EXPECT_LT(smallest, 1e-3 * largest);
    } else {
      const Arm& end = d->circuit.arms.front();
      const double w0 = kTwoPi * f.band.fo;
      // The end coupling's reactance at fo: capacitive for top-C, inductive for top-L.
      const double x =
          c.topology == CouplingTopology::TopC ? 1 / (w0 * end.capacitance) : w0 * end.inductance;
      // The end reactance must be under a tenth of Z.
      EXPECT_LT(x, 0.1 * f.z);
    }
  }
}

TEST(CoupledResonator, InductanceRangeBracketsTheDefault) {
  const IfFilter f;
  const CoupledResonatorRequest r =
      Request(Characteristic::TW, f.n, f.ap, f.band, f.z, CouplingTopology::TopC);
  const std::optional<InductanceRange> range = CoupledInductanceRange(r);
  ASSERT_TRUE(range.has_value());
  ASSERT_TRUE(range->largest.has_value());
  // The default is Z/(2π·fo), about 0.744 µH for 50 Ω at 10.7 MHz, and it must lie strictly inside
  // the range.
  const double fallback = f.z / (kTwoPi * f.band.fo);
  EXPECT_LT(range->smallest, fallback);
  EXPECT_GT(*range->largest, fallback);
  const auto d = std::get<CoupledResonatorDesign>(DesignCoupledResonator(r));
  // The design must report that it chose the inductance itself.
  EXPECT_TRUE(d.inductance_defaulted);
  EXPECT_NEAR(d.resonator_inductance, fallback, 1e-12 * fallback);

  const CoupledResonatorRequest l =
      Request(Characteristic::TW, f.n, f.ap, f.band, f.z, CouplingTopology::TopL);
  const std::optional<InductanceRange> range_l = CoupledInductanceRange(l);
  ASSERT_TRUE(range_l.has_value());
  // Top-L has no upper limit.
  EXPECT_FALSE(range_l->largest.has_value());
}

// Where Z/(2π·fo) does not work, the default moves inside the range.
TEST(CoupledResonator, DefaultInductanceMovesIntoTheRange) {
  // W-W at 20 % with top-L: the end couplings need more than Z at fo.
  const Band band{1e6, 0.2e6, 3};
  // Ten resonators with Ap 3 dB.
  const auto outcome = DesignCoupledResonator(
      Request(Characteristic::WW, 10, 3.0, band, 50, CouplingTopology::TopL));
  const auto* d = std::get_if<CoupledResonatorDesign>(&outcome);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->inductance_defaulted);
  // Z/(2π·fo) would be about 7.96 µH; the chosen value must be at least one and a half times that.
  EXPECT_GT(d->resonator_inductance, 1.5 * 50 / (kTwoPi * band.fo));
  const SpecificationCheck check =
      CheckSpecification(d->circuit, BandSpec(Characteristic::WW, 3, 0, band, 50));
  // Both passband edges still sit at Ap.
  EXPECT_NEAR(check.edges[0].relative_loss_db, 3, 1e-6);
  EXPECT_NEAR(check.edges[1].relative_loss_db, 3, 1e-6);
}

// Couplings that take more than their share of a wide band leave an
// interior resonator a negative capacitor whatever the inductance.
TEST(CoupledResonator, TooWideABandIsRefused) {
  for (CouplingTopology topology : {CouplingTopology::TopC, CouplingTopology::TopL}) {
    // W-W at order 10 with Ap 0.01 over 30 % is refused as too wide for both topologies, with no
    // limit to name.
    const auto outcome = DesignCoupledResonator(
        Request(Characteristic::WW, 10, 0.01, {1e6, 0.3e6, 3}, 50, topology));
    const auto* refusal = std::get_if<CoupledResonatorRefusal>(&outcome);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->reason, CoupledRefusalReason::BandTooWide);
    EXPECT_FALSE(refusal->limit.has_value());
    EXPECT_FALSE(CoupledRefusalText(*refusal).empty());
  }
}

TEST(CoupledResonator, RequestsOutsideTheRulesThrow) {
  const IfFilter f;
  // A valid order-4 request; each case spoils one field of a copy of it.
  const CoupledResonatorRequest good =
      Request(Characteristic::TW, 4, f.ap, f.band, f.z, CouplingTopology::TopC);
  struct Case {
    const char* name;
    // Captureless lambdas convert to this function pointer.
    void (*spoil)(CoupledResonatorRequest&);
  };
  const Case cases[] = {
      {"open load", [](CoupledResonatorRequest& r) { r.prototype.load_resistance.reset(); }},
      {"ideal source", [](CoupledResonatorRequest& r) { r.prototype.source_resistance = 0; }},
      {"high-pass", [](CoupledResonatorRequest& r) { r.prototype.form = FilterForm::HPF; }},
      {"series capacitor",
       [](CoupledResonatorRequest& r) { r.prototype.arms[1].kind = ArmKind::Capacitor; }},
      {"two shunt arms",
       [](CoupledResonatorRequest& r) { r.prototype.arms[1] = r.prototype.arms[0]; }},
      {"no arms", [](CoupledResonatorRequest& r) { r.prototype.arms.clear(); }},
      {"Ap not the prototype's", [](CoupledResonatorRequest& r) { r.ap = 0.4; }},
      {"equal ripple for W-W",
       [](CoupledResonatorRequest& r) {
         // A W-W prototype with an equal-ripple shape, so the shape does not match the prototype.
         r.prototype = Prototype(Characteristic::WW, 4, r.ap);
         r.shape = PassbandShape::EqualRipple;
       }},
      {"edges reversed", [](CoupledResonatorRequest& r) { std::swap(r.fc1, r.fc2); }},
      {"Z zero", [](CoupledResonatorRequest& r) { r.z = 0; }},
      {"Z NaN", [](CoupledResonatorRequest& r) { r.z = std::nan(""); }},
      {"inductance negative", [](CoupledResonatorRequest& r) { r.resonator_inductance = -1e-6; }},
      {"inductance infinite",
       [](CoupledResonatorRequest& r) {
         r.resonator_inductance = std::numeric_limits<double>::infinity();
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so only one field is spoiled at a time.
    CoupledResonatorRequest r = good;
    c.spoil(r);
    EXPECT_THROW(DesignCoupledResonator(r), std::invalid_argument) << c.name;
  }
  // The unspoiled request must not throw, so each throw comes from its spoiled field.
  EXPECT_NO_THROW(DesignCoupledResonator(good));
}

// ---------------------------------------------------------------------------
// A prototype whose inverter design does not read the same from both ends:
// Bessel ladders (equal terminations), synthesized here from the Bessel
// polynomial in mpmath. The edges are exact and the passband keeps the
// prototype's loss closely.

struct BesselLadder {
  int n = 0;
  double ap = 0;
  LadderCircuit circuit;
};

// Runs the Python synthesis in the scratch directory and turns each output line into a normalized
// low-pass circuit.
std::vector<BesselLadder> BesselLadders(const std::filesystem::path& dir) {
  const std::filesystem::path script = dir / "bessel.py";
  {
    std::ofstream file(script);
    // The script prints one line per ladder: n, Ap, the load, then the n element values, for
    // orders 2, 3, 5 and 7.
    file << R"(import mpmath as mp
mp.mp.dps = 60
def ladder(n, ap):
    # E(s) = reverse Bessel polynomial over its constant term, frequency
    # scaled for a loss of ap dB at 1 rad/s.
    a = [mp.factorial(2*n-k)/(2**(n-k)*mp.factorial(k)*mp.factorial(n-k)) for k in range(n+1)]
    e0 = [x/a[0] for x in a]
    val = lambda c, s: sum(c[k]*s**k for k in range(len(c)))
    loss = lambda w: 10*mp.log10(abs(val(e0, 1j*w))**2)
    sc = mp.findroot(lambda w: loss(w) - ap, 1)
    e = [e0[k]*sc**k for k in range(n+1)]
    em = [e[k]*(-1)**k for k in range(n+1)]
    p = [mp.mpf(0)]*(2*n+1)
    for i in range(n+1):
        for j in range(n+1):
            p[i+j] += e[i]*em[j]
    p[0] -= 1
    roots = mp.polyroots(list(reversed(p)), maxsteps=800, extraprec=400)
    # F from the roots in the left half-plane (one of the pair at 0).
    chosen = sorted(roots, key=lambda r: mp.re(r))[:n]
    f = [mp.mpf(1)]
    for r in chosen:
        f = [(f[k-1] if k > 0 else 0) - r*(f[k] if k < len(f) else 0) for k in range(len(f)+1)]
    f = [mp.re(x)*e[n] for x in f]
    num = [e[k] + f[k] for k in range(n+1)]
    den = [e[k] - f[k] for k in range(n+1)]
    def deg(q):
        d = len(q) - 1
        while d > 0 and abs(q[d]) < mp.mpf(10)**-40*max(abs(x) for x in q): d -= 1
        return d
    g = []
    pp, qq = num, den
    while deg(pp) == deg(qq) + 1:
        c = pp[deg(pp)]/qq[deg(qq)]
        g.append(c)
        r = list(pp)
        for k in range(deg(qq)+1): r[k+1] -= c*qq[k]
        pp, qq = qq, r[:deg(pp)]
    # The remainder is an admittance after an odd number of elements.
    load = qq[0]/pp[0] if len(g) % 2 else pp[0]/qq[0]
    print(n, ap, mp.nstr(load, 20), ' '.join(mp.nstr(x, 20) for x in g))
for n, ap in ((2, 3.0), (3, 3.0), (5, 1.0), (7, 3.0)):
    ladder(n, ap)
)";
  }
  // A failed run prints nothing, so no ladders come back, and the caller's count of four catches
  // it.
  const test_support::ProcessResult run = RunProcess({kPython, script.string()}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<BesselLadder> ladders;
  std::istringstream in(run.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    BesselLadder b;
    double load = 0;
    fields >> b.n >> b.ap >> load;
    LadderCircuit& c = b.circuit;
    c.form = FilterForm::LPF;
    c.termination = Termination::RR;
    c.prototype_order = b.n;
    // A 1 Ω source, the synthesized load and impedance 1: the normalized ladder with its edge at 1
    // rad/s.
    c.source_resistance = 1;
    c.load_resistance = load;
    c.impedance = 1;
    double v = 0;
    int number = 1;
    // Z = (E + F)/(E − F) grows with s: the ladder starts with a series inductor.
    while (fields >> v) {
      Arm arm;
      // Odd numbers are series inductors and even numbers shunt capacitors.
      const bool series = number % 2 == 1;
      arm.placement = series ? ArmPlacement::Series : ArmPlacement::Shunt;
      arm.kind = series ? ArmKind::Inductor : ArmKind::Capacitor;
      (series ? arm.inductance : arm.capacitance) = v;
      arm.number = number++;
      c.arms.push_back(arm);
    }
    // A line with the wrong number of values is dropped, so the count check in the test sees the
    // loss.
    if (static_cast<int>(c.arms.size()) == b.n) ladders.push_back(b);
  }
  return ladders;
}

TEST(CoupledResonator, BesselPrototypesKeepTheirEdgesAndShape) {
  if (!Executable(kPython)) GTEST_SKIP() << "python3 is not installed";
  const test_support::ScratchDirectory dir("coupled-bessel");
  const std::vector<BesselLadder> ladders = BesselLadders(dir.path());
  ASSERT_EQ(ladders.size(), 4u);
  double worst = 0;
  for (const BesselLadder& b : ladders) {
    // The synthesized ladder is the Bessel response (the script's own
    // check): its loss at 1 rad/s is Ap.
    ASSERT_NEAR(Loss(b.circuit, 1 / kTwoPi), b.ap, 1e-9);
    for (CouplingTopology topology : {CouplingTopology::TopC, CouplingTopology::TopL}) {
      for (double w : {0.01, 0.1}) {
        SCOPED_TRACE(std::to_string(b.n) + (topology == CouplingTopology::TopC ? " C " : " L ") +
                     std::to_string(w));
        CoupledResonatorRequest r;
        r.prototype = b.circuit;
        // A Bessel response has no ripple, so its shape is monotonic.
        r.shape = PassbandShape::Monotonic;
        r.ap = b.ap;
        const Band band{1e6, w * 1e6, 3};
        const BandEdges edges = BandEdgesFromCentre(band.fo, band.fb);
        r.fc1 = edges.fc1;
        r.fc2 = edges.fc2;
        r.z = 50;
        r.topology = topology;
        const auto outcome = DesignCoupledResonator(r);
        const auto* refusal = std::get_if<CoupledResonatorRefusal>(&outcome);
        ASSERT_EQ(refusal, nullptr) << CoupledRefusalText(*refusal);
        const auto& d = std::get<CoupledResonatorDesign>(outcome);
        ExpectCoupledStructure(d, b.n, topology, 50);
        // The spec is built as W-W with As 0; only its passband edges are read here.
        const FilterSpec spec = BandSpec(Characteristic::WW, b.ap, 0, band, 50);
        const SpecificationCheck check = CheckSpecification(d.circuit, spec);
        EXPECT_NEAR(check.edges[0].relative_loss_db, b.ap, 0.01);
        EXPECT_NEAR(check.edges[1].relative_loss_db, b.ap, 0.01);
        const double maximum =
            PassbandMaximumLoss(d.circuit, spec, PassbandExtrema(d.circuit, spec, 60 * b.n));
        EXPECT_NEAR(Loss(d.circuit, spec.fc1) - maximum, b.ap, 1e-6);
        EXPECT_NEAR(Loss(d.circuit, spec.fc2) - maximum, b.ap, 1e-6);
        for (int i = 0; i <= 40; ++i) {
          const double x = std::cos(i * kPi / 40);
          const double f = FrequencyAt(spec, x);
          // Loss takes Hz, so the prototype's |x| rad/s becomes |x|/(2π) Hz, just as 1 rad/s is
          // 1/(2π) Hz.
          const double error =
              std::fabs(Loss(d.circuit, f) - Loss(b.circuit, std::fabs(x) / kTwoPi));
          // The band-pass must keep within 2 % of Ap of the prototype at every sampled point.
          EXPECT_LT(error, 0.02 * b.ap) << x;
          worst = std::max(worst, error / b.ap);
        }
      }
    }
  }
  RecordProperty("worst_bessel_shape_error_per_ap", Figure(worst));
}

}  // namespace
}  // namespace quarnel
