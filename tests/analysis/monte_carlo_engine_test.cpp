// The SIMD loss kernel at the ends of its range, the check of a trial between
// its grid points, the Monte Carlo sweep taken in blocks with its parts drawn
// again, the refusal of a sweep beyond the memory's limit, cancel during long
// work, and the yield of candidates on common random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "analysis_test_support.h"
#include "common/math_constants.h"
#include "design_run.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/ladder_kernel.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/monte_carlo_engine.h"
#include "filtertf/real_filter.h"
#include "filtertf/synthesis.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

using test_support::RunDesign;

// A T-W ladder of prototype order n synthesized for the specification.
LadderCircuit Synthesized(const FilterSpec& spec, std::int32_t n) {
  return BuildLadderCircuit(spec, n, Synthesize(spec, false, n).listing);
}

FilterSpec LowPass() {
  FilterSpec s;
  s.filter_form = FilterForm::LPF;
  s.characteristic = Characteristic::TW;
  s.termination = Termination::RR;
  s.ap = 0.5;
  s.as = 40;
  s.fc = 1000;
  s.fs = 1500;
  s.z = 50;
  return s;
}

// The extreme (minimum for sign +1, maximum for -1) of loss(t) over
// [a, b]: a dense scan, then golden-section steps about its best sample.
double Extreme(const std::function<double(double)>& loss, double a, double b, double sign) {
  constexpr int kSamples = 20000;
  const double h = (b - a) / kSamples;
  int best = 0;
  for (int i = 1; i <= kSamples; ++i)
    if (sign * loss(a + i * h) < sign * loss(a + best * h)) best = i;
  double lo = std::max(a, a + (best - 1) * h);
  double hi = std::min(b, a + (best + 1) * h);
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double x1 = hi - g * (hi - lo);
    const double x2 = lo + g * (hi - lo);
    if (sign * loss(x1) < sign * loss(x2))
      hi = x2;
    else
      lo = x1;
  }
  return std::min(sign * loss(a + best * h), sign * loss((lo + hi) / 2)) * sign;
}

// The check of one trial finds the extremes between its grid points: the
// passband maximum and the worst point of each side of a drawn elliptic
// ladder, whose reflection zeros and ripple maxima have moved off the
// nominal ones. The reference is a dense scan of the full analysis refined
// by golden section.
TEST(GroupCheck, ExtremesOfADrawnTrialAreFoundBetweenGridPoints) {
  for (std::int32_t n : {3, 5, 7}) {
    SCOPED_TRACE(n);
    const test_support::DesignRun run =
        RunDesign({FilterForm::LPF, Characteristic::Elliptic, Termination::RR},
                  {{Field::Ap, "0.5"},
                   {Field::As, "40"},
                   {Field::Fc, "1k"},
                   {Field::Fs, "1.5k"},
                   {Field::Z, "50"}},
                  test_support::DesignChoices{false, n, std::nullopt});
    ASSERT_TRUE(run.circuit.has_value());
    // A trial: every part off its nominal value by a different fraction.
    LadderCircuit trial = *run.circuit;
    double factor = 1.013;
    for (Arm& arm : trial.arms) {
      arm.inductance *= factor;
      arm.capacitance /= factor * factor;
      factor = 2 - factor + 0.004;
    }
    const kernel::LadderKernel kernel(trial);
    const mc::CheckPlan plan = mc::MakeCheckPlan(n, run.state);
    ASSERT_EQ(plan.edges.size(), 2u);
    const mc::GroupCheck check(trial, kernel, plan);
    std::vector<double> group(kernel.GroupSize());
    kernel.FillNominal(group.data());
    std::vector<kernel::LossKey> scratch;
    std::array<mc::GroupCheck::Lane, kernel::kGroupLanes> lanes{};
    ASSERT_TRUE(check.Check(
        group.data(), 1, scratch, [] { return false; }, lanes));

    const auto passband = [&](double t) {
      return AnalyzeLadder(trial, 1000 * std::cos(t)).loss_db;
    };
    const auto stopband = [&](double t) {
      return AnalyzeLadder(trial, 1500 / std::cos(t)).loss_db;
    };
    const double top = Extreme(passband, 0, kPi / 2 - 1e-6, 1);
    const double worst_pass = Extreme(passband, 0, kPi / 2 - 1e-6, -1);
    const double worst_stop = Extreme(stopband, 0, kPi / 2 - 1e-3, 1);
    EXPECT_NEAR(lanes[0].margin[0], 0.5 - (worst_pass - top) + kCheckToleranceDb, 1e-7);
    EXPECT_NEAR(lanes[0].margin[1], worst_stop - top - 40 + kCheckToleranceDb, 1e-7);
  }
}

// The kernel against the full analysis where its arithmetic is pressed:
// losses beyond 3000 dB (keys beyond the double's range), many rescalings
// of a long ladder, both with and without losses.
TEST(LossKernel, AgreesWithTheFullAnalysisFarIntoTheStopband) {
  struct Case {
    std::int32_t order;
    double q;
    double top;  // Hz
  };
  const Case cases[] = {{80, kInf, 2e5}, {80, 60, 2e5}, {200, kInf, 5e4}, {7, 30, 1e9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order) + " Q " + std::to_string(c.q));
    LadderCircuit circuit = Synthesized(LowPass(), c.order);
    circuit.inductor_q = c.q;
    circuit.capacitor_q = 2 * c.q;
    const std::vector<double> f = SweepFrequencies(10, c.top, 97, true);
    std::vector<double> lean(f.size());
    LossEvaluator(circuit).LossDb(f, lean);
    double largest = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const AnalysisPoint p = AnalyzeLadder(circuit, f[i]);
      ASSERT_FALSE(p.transmission_zero) << f[i];
      EXPECT_NEAR(lean[i], p.loss_db, 1e-9 * std::max(1.0, std::fabs(p.loss_db))) << f[i];
      largest = std::max(largest, p.loss_db);
    }
    if (c.order >= 80) {
      EXPECT_GT(largest, 3100);  // the wide keys were used
    }
  }
}

// A lossless tank in the line exactly at resonance: an infinite immittance,
// which the kernel leaves to its careful path.
TEST(LossKernel, ResonanceInTheLineIsATransmissionZero) {
  // ω = 1 exactly, so that ωC − 1/(ωL) is exactly 0 for L = 1 H, C = 1 F.
  double f = 1 / kTwoPi;
  while (kTwoPi * f < 1)
    f = std::nextafter(f, 1.0);
  while (kTwoPi * f > 1)
    f = std::nextafter(f, 0.0);
  ASSERT_EQ(kTwoPi * f, 1.0);
  LadderCircuit c;
  c.source_resistance = 1;
  c.load_resistance = 1;
  c.impedance = 1;
  c.arms = {{ArmPlacement::Shunt, ArmKind::Capacitor, 0, 0.5, 1},
            {ArmPlacement::Series, ArmKind::ParallelLC, 1, 1, 2},
            {ArmPlacement::Shunt, ArmKind::Capacitor, 0, 0.5, 3}};
  EXPECT_TRUE(AnalyzeLadder(c, f).transmission_zero);
  const std::vector<double> at = {f * 0.999, f, f * 1.001};
  std::vector<double> lean(at.size());
  LossEvaluator(c).LossDb(at, lean);
  EXPECT_TRUE(std::isinf(lean[1]));
  EXPECT_NEAR(lean[0], AnalyzeLadder(c, at[0]).loss_db, 1e-9 * lean[0]);
  EXPECT_NEAR(lean[2], AnalyzeLadder(c, at[2]).loss_db, 1e-9 * lean[2]);
}

// The drawn circuit of a trial, from the evaluator's deviations.
LadderCircuit DrawnCircuit(const LadderCircuit& nominal, const YieldEvaluator& draws,
                           std::int64_t trial, const RealFilterOptions& o) {
  LadderCircuit c = nominal;
  for (std::size_t p = 0; p < draws.PartCount(); ++p) {
    Arm& arm = c.arms[draws.PartArm(p)];
    const double z = draws.Deviation(trial, p);
    if (draws.IsInductor(p)) {
      arm.inductance *= 1 + o.tol_inductor * z;
    } else {
      arm.capacitance *= 1 + o.tol_capacitor * z;
    }
  }
  return c;
}

double SortedRank(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double x = p * static_cast<double>(v.size());
  const std::size_t rank =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(x - x * 1e-12)), 1, v.size());
  return v[rank - 1];
}

// An L–C ladder between 1 Ω terminations (so that the normalized values
// are the values themselves): `arms` arms, cutoff about 3 kHz.
LadderCircuit OneOhmLadder(int arms, double q) {
  LadderCircuit c;
  c.source_resistance = 1;
  c.load_resistance = 1;
  c.impedance = 1;
  c.prototype_order = 3;
  c.inductor_q = q;
  for (int i = 0; i < arms; ++i) {
    c.arms.push_back(i % 2 == 0 ? Arm{ArmPlacement::Series, ArmKind::Inductor, 1e-4, 0, i + 1}
                                : Arm{ArmPlacement::Shunt, ArmKind::Capacitor, 0, 1e-4, i + 1});
  }
  return c;
}

// The sweep in blocks of a few frequencies, and with so many parts and
// trials that it draws the parts again instead of keeping them: the
// percentiles are still those of the trials' own circuits, one by one.
TEST(MonteCarloSweep, BlocksAndDrawsAgainGiveEachTrialsOwnLoss) {
  struct Case {
    const char* name;
    int arms;
    std::int64_t trials;
    int points;
  };
  const Case cases[] = {{"blocks of a few frequencies", 5, 20000, 16},
                        {"parts drawn again", 200, 11000, 4}};
  FilterSpec spec = LowPass();
  spec.fc = 2000;
  spec.fs = 20000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LadderCircuit c = OneOhmLadder(k.arms, 80);
    RealFilterOptions o;
    o.tol_inductor = 0.05;
    o.tol_capacitor = 0.1;
    o.trials = k.trials;
    o.seed = 11;
    std::vector<double> f = SweepFrequencies(300, 9000, k.points - 1, true);
    f.insert(f.begin(), 0.0);
    MonteCarloControl two;
    two.threads = 2;
    const MonteCarloResult r = RunMonteCarlo(c, spec, o, f, two);
    ASSERT_EQ(r.sweep.size(), f.size());
    const YieldEvaluator draws(c, spec, o);
    std::vector<std::vector<double>> loss(f.size());
    std::vector<double> at(f.size());
    for (std::int64_t t = 0; t < o.trials; ++t) {
      const LadderCircuit drawn = DrawnCircuit(c, draws, t, o);
      LossEvaluator(drawn).LossDb(f, at);
      for (std::size_t i = 0; i < f.size(); ++i)
        loss[i].push_back(at[i]);
    }
    for (std::size_t i = 0; i < f.size(); ++i) {
      SCOPED_TRACE(f[i]);
      EXPECT_EQ(r.sweep[i].frequency, f[i]);
      EXPECT_EQ(r.sweep[i].min, SortedRank(loss[i], 1e-9));
      EXPECT_EQ(r.sweep[i].p5, SortedRank(loss[i], 0.05));
      EXPECT_EQ(r.sweep[i].p50, SortedRank(loss[i], 0.5));
      EXPECT_EQ(r.sweep[i].p95, SortedRank(loss[i], 0.95));
      EXPECT_EQ(r.sweep[i].max, SortedRank(loss[i], 1.0));
    }
    EXPECT_LT(r.sweep[1].p95, r.sweep.back().p5);  // passband below stopband
    // Several blocks, or parts drawn again: what the case is for.
    const double row = static_cast<double>(k.trials) * sizeof(double);
    EXPECT_TRUE(f.size() > static_cast<double>(kSweepBlockBytes) / row ||
                row * 2 * k.arms > static_cast<double>(kPartsCacheBytes));
  }
}

TEST(MonteCarloSweep, RefusesMoreTrialsThanItsMemoryHolds) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.5"},
                                                                         {Field::As, "40"},
                                                                         {Field::Ws, "2"},
                                                                         {Field::Fc, "1k"},
                                                                         {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit.has_value());
  RealFilterOptions o;
  o.tol_inductor = 0.05;
  o.trials = kMaxSweepTrials + 1;
  const std::vector<double> f = {500, 1000};
  try {
    RunMonteCarlo(*run.circuit, run.state, o, f);
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("at most 8000000 trials"), std::string::npos) << e.what();
  }
}

// A long ladder with many trials: progress comes while the work is under way
// (not only at its end), and cancel stops it there.
TEST(MonteCarloSweep, ProgressComesDuringLongWorkAndCancelStopsIt) {
  LadderCircuit c = Synthesized(LowPass(), 137);
  RealFilterOptions o;
  o.tol_inductor = o.tol_capacitor = 0.05;
  o.trials = 2000;
  const std::vector<double> f = SweepFrequencies(100, 1e4, 400, true);
  for (int threads : {1, 2}) {
    MonteCarloControl control;
    control.threads = threads;
    std::vector<std::int64_t> seen;
    control.progress = [&](std::int64_t done, std::int64_t total) {
      EXPECT_EQ(total, 2000);
      seen.push_back(done);
      return false;
    };
    const MonteCarloResult r = RunMonteCarlo(c, LowPass(), o, f, control);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0], 0);
    EXPECT_LT(seen[0], 2000);
    EXPECT_TRUE(r.cancelled);
    EXPECT_LT(r.trials, 2000);
    EXPECT_TRUE(r.sweep.empty());
  }
}

// Every instruction set that the processor runs gives the same yield, and
// losses that differ at most in their last bits (multiply-adds are fused
// from AVX2 on), far below the six decimals printed.
TEST(MonteCarloSweep, InstructionSetsAgreeBelowThePrintedDigits) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.5"},
                                                                         {Field::As, "40"},
                                                                         {Field::Ws, "2"},
                                                                         {Field::Fc, "1k"},
                                                                         {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit.has_value());
  const std::vector<double> f = SweepFrequencies(200, 5000, 41, true);
  const kernel::InstructionSet best = kernel::ActiveInstructionSet();
  for (double q : {kInf, 400.0}) {
    RealFilterOptions o;
    o.tol_inductor = o.tol_capacitor = 0.02;
    o.trials = 2000;
    o.q_inductor = q;
    const LadderCircuit built = MakeRealCircuit(*run.circuit, o).circuit;
    const MonteCarloResult reference = RunMonteCarlo(built, run.state, o, f);
    EXPECT_GT(reference.passed, 0);
    EXPECT_LT(reference.passed, 2000);
    for (kernel::InstructionSet isa :
         {kernel::InstructionSet::Portable, kernel::InstructionSet::Sse4,
          kernel::InstructionSet::Avx2, kernel::InstructionSet::Avx512}) {
      if (isa > best) continue;
      const kernel::InstructionSet used = kernel::LimitInstructionSet(isa);
      SCOPED_TRACE(std::string(kernel::InstructionSetName(used)) + " Q " + std::to_string(q));
      const MonteCarloResult r = RunMonteCarlo(built, run.state, o, f);
      EXPECT_EQ(r.passed, reference.passed);
      ASSERT_EQ(r.sweep.size(), reference.sweep.size());
      for (std::size_t i = 0; i < r.sweep.size(); ++i) {
        const LossSpread& a = r.sweep[i];
        const LossSpread& b = reference.sweep[i];
        for (auto [x, y] : {std::pair{a.min, b.min},
                            {a.p5, b.p5},
                            {a.p50, b.p50},
                            {a.p95, b.p95},
                            {a.max, b.max}})
          EXPECT_NEAR(x, y, 1e-10 * std::max(1.0, std::fabs(y))) << f[i];
      }
    }
    kernel::LimitInstructionSet(kernel::InstructionSet::Avx512);
  }
}

// ---- Common random numbers ----

RealFilterOptions Tolerance5(std::int64_t trials, std::uint64_t seed) {
  RealFilterOptions o;
  o.tol_inductor = o.tol_capacitor = 0.05;
  o.trials = trials;
  o.seed = seed;
  return o;
}

TEST(YieldEvaluator, GivesRunMonteCarlosYieldForTheSameCircuitAndSeed) {
  struct Case {
    const char* name;
    Selections selections;
    std::map<Field, std::string> fields;
    std::optional<PreferredSeries> series;
    double q;
    double tolerance;
    ToleranceDistribution distribution;
  };
  const Case cases[] = {
      {"LPF T-W Q400 2 %",
       {FilterForm::LPF, Characteristic::TW, Termination::RR},
       {{Field::Ap, "0.5"},
        {Field::As, "40"},
        {Field::Ws, "2"},
        {Field::Fc, "1k"},
        {Field::Z, "50"}},
       std::nullopt,
       400,
       0.02,
       ToleranceDistribution::Uniform},
      {"BPF T-W E24 2 % normal",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       test_support::OverviewBandFields(),
       PreferredSeries::E24,
       kInf,
       0.02,
       ToleranceDistribution::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::DesignRun run = RunDesign(c.selections, c.fields);
    ASSERT_TRUE(run.circuit.has_value());
    RealFilterOptions o = Tolerance5(4000, 5);
    o.tol_inductor = o.tol_capacitor = c.tolerance;
    o.series = c.series;
    o.q_inductor = o.q_capacitor = c.q;
    o.distribution = c.distribution;
    const LadderCircuit built = MakeRealCircuit(*run.circuit, o).circuit;
    const MonteCarloResult mc = RunMonteCarlo(built, run.state, o, {});
    const YieldEvaluator evaluator(built, run.state, o);
    YieldOptions how;
    how.per_trial = true;
    const YieldEvaluation y = evaluator.Evaluate(built, how);
    EXPECT_GT(mc.passed, 0);
    EXPECT_LT(mc.passed, 4000);
    EXPECT_EQ(y.trials, mc.trials);
    EXPECT_EQ(y.passed, mc.passed);
    EXPECT_EQ(y.yield_low, mc.yield_low);
    // Each trial's outcome is the check of its own drawn circuit, and its
    // margins say the same.
    const std::size_t edges = evaluator.Edges().size();
    for (std::int64_t t = 0; t < 200; ++t) {
      const LadderCircuit drawn = DrawnCircuit(built, evaluator, t, o);
      const bool passes = y.passes[static_cast<std::size_t>(t)] == 1;
      EXPECT_EQ(passes, CheckSpecification(drawn, run.state).all_pass) << t;
      bool margins_pass = true;
      for (std::size_t e = 0; e < edges; ++e)
        margins_pass = margins_pass && y.margins[static_cast<std::size_t>(t) * edges + e] >= 0;
      EXPECT_EQ(margins_pass, passes) << t;
    }
  }
}

// One series inductor between 50 Ω resistors: a trial passes where its
// inductance stays below the value that puts Ap at fc, a closed form. Two
// candidates that differ in L meet the same draws: every trial that passes
// with the larger L passes with the smaller.
TEST(YieldEvaluator, CandidatesMeetTheSameDraws) {
  LadderCircuit c;
  c.source_resistance = 50;
  c.load_resistance = 50;
  c.impedance = 50;
  c.prototype_order = 1;
  c.arms = {{ArmPlacement::Series, ArmKind::Inductor, 10e-6, 0, 1}};
  FilterSpec spec;
  spec.filter_form = FilterForm::LPF;
  spec.fc = 1e6;
  spec.fs = 1e9;
  spec.ap = 1;
  spec.as = 0;
  // Loss above DC: 10·log10(1 + (ωL/2R)²) ≤ Ap.
  const double limit =
      2 * 50 * std::sqrt(std::pow(10.0, (spec.ap + kCheckToleranceDb) / 10) - 1) / (kTwoPi * 1e6);
  const RealFilterOptions o = Tolerance5(20000, 9);
  const YieldEvaluator evaluator(c, spec, o);
  ASSERT_EQ(evaluator.PartCount(), 1u);
  EXPECT_EQ(evaluator.PartName(0), "L1");
  YieldOptions how;
  how.per_trial = true;
  std::vector<YieldEvaluation> results;
  const double values[] = {limit / 1.03, limit / 1.01};
  for (double l : values) {
    LadderCircuit candidate = c;
    candidate.arms[0].inductance = l;
    results.push_back(evaluator.Evaluate(candidate, how));
    std::int64_t expected = 0;
    for (std::int64_t t = 0; t < o.trials; ++t)
      expected += l * (1 + 0.05 * evaluator.Deviation(t, 0)) <= limit ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(results.back().passed), static_cast<double>(expected), 2);
  }
  std::int64_t both = 0;
  for (std::size_t t = 0; t < results[1].passes.size(); ++t) {
    if (results[1].passes[t] == 1) {
      EXPECT_EQ(results[0].passes[t], 1) << t;
      ++both;
    }
  }
  EXPECT_GT(both, 0);
  EXPECT_GT(results[0].passed, results[1].passed);
  // A tighter tolerance on the same draws: a subset of the failures remain.
  how.tolerances = {0.02};
  LadderCircuit candidate = c;
  candidate.arms[0].inductance = values[1];
  const YieldEvaluation tight = evaluator.Evaluate(candidate, how);
  for (std::size_t t = 0; t < tight.passes.size(); ++t) {
    if (results[1].passes[t] == 1) {
      EXPECT_EQ(tight.passes[t], 1) << t;
    }
  }
}

TEST(YieldEvaluator, RefusesAnotherTopologyAndBadTolerances) {
  const test_support::DesignRun run = RunDesign(
      {FilterForm::BPF, Characteristic::TW, Termination::RR}, test_support::OverviewBandFields());
  ASSERT_TRUE(run.circuit.has_value());
  const YieldEvaluator evaluator(*run.circuit, run.state, Tolerance5(100, 1));
  LadderCircuit shorter = *run.circuit;
  shorter.arms.pop_back();
  EXPECT_THROW(evaluator.Evaluate(shorter), std::invalid_argument);
  LadderCircuit other = *run.circuit;
  other.arms[0].kind = ArmKind::Inductor;
  EXPECT_THROW(evaluator.Evaluate(other), std::invalid_argument);
  YieldOptions how;
  how.tolerances = {0.05};
  EXPECT_THROW(evaluator.Evaluate(*run.circuit, how), std::invalid_argument);
  how.tolerances.assign(evaluator.PartCount(), 1.5);
  EXPECT_THROW(evaluator.Evaluate(*run.circuit, how), std::invalid_argument);
  RealFilterOptions many = Tolerance5(kMaxYieldDraws, 1);
  EXPECT_THROW(YieldEvaluator(*run.circuit, run.state, many), std::invalid_argument);
}

}  // namespace
}  // namespace quarnel
