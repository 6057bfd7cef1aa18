// The yield optimiser: never worse than the nearest values on the same
// draws, its yields those of the Monte Carlo of its circuits, reproducible
// on any number of threads, cancellable; its suggestion verified; and
// quarnel-calc --optimize against an independent Monte Carlo in numpy.
#include "filtertf/yield_optimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/monte_carlo.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::DesignRun;
using test_support::RunDesign;

const std::string kYieldReference = QUARNEL_YIELD_REFERENCE;

struct OptimizerCase {
  const char* name;
  Selections selections;
  std::map<Field, std::string> fields;
  PreferredSeries series;
  double tolerance;
  double q_inductor;
};

void PrintTo(const OptimizerCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<OptimizerCase>& Cases() {
  constexpr double kLossless = std::numeric_limits<double>::infinity();
  static const std::vector<OptimizerCase> cases = {
      {"LpfMaximallyFlatE12",
       {FilterForm::LPF, Characteristic::WW, Termination::RR},
       {{Field::Ap, "3"},
        {Field::As, "30"},
        {Field::Fc, "1k"},
        {Field::Fs, "2.2k"},
        {Field::Z, "50"}},
       PreferredSeries::E12,
       0.10,
       kLossless},
      {"HpfEqualRippleE24",
       {FilterForm::HPF, Characteristic::TW, Termination::RR},
       {{Field::Ap, "0.5"},
        {Field::As, "40"},
        {Field::Fc, "1k"},
        {Field::Fs, "450"},
        {Field::Z, "50"}},
       PreferredSeries::E24,
       0.05,
       200},
      {"BpfOverviewE24",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       test_support::OverviewBandFields(),
       PreferredSeries::E24,
       0.02,
       kLossless},
      {"BefMaximallyFlatE12",
       {FilterForm::BEF, Characteristic::WW, Termination::RR},
       {{Field::Ap, "3"},
        {Field::As, "20"},
        {Field::Fo, "1k"},
        {Field::Fb, "600"},
        {Field::Ws, "3"},
        {Field::Z, "50"}},
       PreferredSeries::E12,
       0.05,
       kLossless},
      {"LpfSinglyTerminatedE24",
       {FilterForm::LPF, Characteristic::TW, Termination::RI},
       {{Field::Ap, "1"},
        {Field::As, "30"},
        {Field::Fc, "1k"},
        {Field::Fs, "2.5k"},
        {Field::Z, "50"}},
       PreferredSeries::E24,
       0.08,
       100},
  };
  return cases;
}

YieldOptimizationOptions Options(const OptimizerCase& c, int threads) {
  YieldOptimizationOptions o;
  o.real.series = c.series;
  o.real.tol_inductor = o.real.tol_capacitor = c.tolerance;
  o.real.q_inductor = c.q_inductor;
  o.real.trials = 800;
  o.real.seed = 11;
  o.search_trials = 300;
  o.target_yield = 0.01;  // the search alone, without a suggestion
  o.control.threads = threads;
  return o;
}

class OptimizerDesigns : public ::testing::TestWithParam<OptimizerCase> {};

// The answer is never below the nearest values on the same draws, its part
// values are preferred values, and both yields are those of the Monte Carlo
// of the same circuit and seed.
TEST_P(OptimizerDesigns, NeverBelowTheNearestValuesAndAgreesWithTheMonteCarlo) {
  const OptimizerCase& c = GetParam();
  const DesignRun run = RunDesign(c.selections, c.fields);
  ASSERT_TRUE(run.circuit) << "no listing";
  const YieldOptimizationOptions options = Options(c, 2);
  const YieldOptimization o = OptimizeYield(run.state, run.state.prototype_order, false, options);
  ASSERT_FALSE(o.cancelled);
  EXPECT_GE(o.passed, o.nearest_passed);
  EXPECT_EQ(o.circuit.source_resistance, run.circuit->source_resistance);
  EXPECT_EQ(o.circuit.load_resistance, run.circuit->load_resistance);
  ASSERT_EQ(o.parts.size(), run.circuit->arms.size() * (IsBandForm(c.selections.form) ? 2 : 1));
  for (const OptimizedPart& p : o.parts) {
    EXPECT_EQ(RoundToPreferred(p.value, c.series), p.value) << p.name;
    EXPECT_EQ(RoundToPreferred(p.ideal, c.series), p.nearest) << p.name;
    EXPECT_NEAR(p.deviation_pct, 100 * (p.value - p.ideal) / p.ideal, 1e-9) << p.name;
  }
  const MonteCarloResult optimised = RunMonteCarlo(o.circuit, run.state, options.real, {});
  EXPECT_EQ(optimised.passed, o.passed);
  EXPECT_EQ(optimised.trials, o.trials);
  const RealCircuit nearest = MakeRealCircuit(*run.circuit, options.real);
  EXPECT_EQ(RunMonteCarlo(nearest.circuit, run.state, options.real, {}).passed, o.nearest_passed);
  const Interval ci = WilsonInterval(o.passed, o.trials);
  EXPECT_DOUBLE_EQ(o.yield_low, ci.low);
  EXPECT_DOUBLE_EQ(o.yield_high, ci.high);
}

// The same seed gives the same answer on one thread and on two.
TEST_P(OptimizerDesigns, SameAnswerOnAnyNumberOfThreads) {
  const OptimizerCase& c = GetParam();
  const DesignRun run = RunDesign(c.selections, c.fields);
  ASSERT_TRUE(run.circuit);
  const YieldOptimization one =
      OptimizeYield(run.state, run.state.prototype_order, false, Options(c, 1));
  const YieldOptimization two =
      OptimizeYield(run.state, run.state.prototype_order, false, Options(c, 2));
  EXPECT_EQ(one.passed, two.passed);
  ASSERT_EQ(one.parts.size(), two.parts.size());
  for (std::size_t i = 0; i < one.parts.size(); ++i)
    EXPECT_EQ(one.parts[i].value, two.parts[i].value) << one.parts[i].name;
}

INSTANTIATE_TEST_SUITE_P(Designs, OptimizerDesigns, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Coupled-resonator ladders: the 10.7 MHz IF filter with a 10 % band, top-C
// and top-L, of 1 % parts; the nearest values of E24 pass in no trial.
const std::map<Field, std::string>& WideIfFilter() {
  static const std::map<Field, std::string> fields = {{Field::Ap, "0.5"},   {Field::As, "40"},
                                                      {Field::Fo, "10.7M"}, {Field::Fb, "1.07M"},
                                                      {Field::Ws, "3"},     {Field::Z, "50"}};
  return fields;
}

struct CoupledCase {
  const char* name;
  CouplingTopology topology;
  double q_inductor;
};

void PrintTo(const CoupledCase& c, std::ostream* os) {
  *os << c.name;
}

class CoupledOptimizer : public ::testing::TestWithParam<CoupledCase> {};

// The answer keeps the listed arms and one resonator inductance, the one
// that rounding the listed ladder chooses (RoundCoupledCircuit); the
// nearest values it compares with are that rounding; its yield, never below
// theirs on the same draws, is the Monte Carlo's of its circuit.
TEST_P(CoupledOptimizer, OneResonatorInductanceAndNeverBelowTheNearestValues) {
  const CoupledCase& c = GetParam();
  const test_support::DesignChoices choices{false, std::nullopt, std::nullopt, c.topology, 1e-6};
  const DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR}, WideIfFilter(), choices);
  ASSERT_TRUE(run.circuit) << "no listing";
  ASSERT_TRUE(run.circuit->coupled);
  YieldOptimizationOptions options;
  options.real.series = PreferredSeries::E24;
  options.real.tol_inductor = options.real.tol_capacitor = 0.01;
  options.real.q_inductor = c.q_inductor;
  options.real.trials = 800;
  options.real.seed = 3;
  options.search_trials = 300;
  options.target_yield = 0.01;
  options.coupled = CoupledLadderChoice{c.topology, 1e-6};
  const YieldOptimization o = OptimizeYield(run.state, run.state.prototype_order, false, options);
  ASSERT_FALSE(o.cancelled);

  const RealCircuit nearest = MakeRealCircuit(*run.circuit, options.real);
  ASSERT_EQ(o.nearest_circuit.arms.size(), nearest.circuit.arms.size());
  ASSERT_EQ(o.circuit.arms.size(), nearest.circuit.arms.size());
  for (std::size_t a = 0; a < nearest.circuit.arms.size(); ++a) {
    const Arm& want = nearest.circuit.arms[a];
    EXPECT_EQ(o.nearest_circuit.arms[a].inductance, want.inductance) << a;
    EXPECT_EQ(o.nearest_circuit.arms[a].capacitance, want.capacitance) << a;
    EXPECT_EQ(o.circuit.arms[a].kind, want.kind) << a;
    EXPECT_EQ(o.circuit.arms[a].placement, want.placement) << a;
    // One inductance bought for every resonator: the rounding's.
    if (want.placement == ArmPlacement::Shunt) {
      EXPECT_EQ(o.circuit.arms[a].inductance, want.inductance) << a;
    }
  }
  for (const OptimizedPart& p : o.parts) {
    const auto r = std::find_if(nearest.rounded.begin(), nearest.rounded.end(),
                                [&](const RoundedPart& q) { return q.name == p.name; });
    ASSERT_NE(r, nearest.rounded.end()) << p.name;
    EXPECT_EQ(p.nearest, r->preferred) << p.name;
    EXPECT_EQ(p.ideal, r->exact) << p.name;
    EXPECT_EQ(RoundToPreferred(p.value, PreferredSeries::E24), p.value) << p.name;
  }
  // Never below the nearest values; here they pass in no trial, and the
  // search finds values that do.
  EXPECT_GE(o.passed, o.nearest_passed);
  EXPECT_GT(o.passed, 0);
  EXPECT_EQ(RunMonteCarlo(o.circuit, run.state, options.real, {}).passed, o.passed);
  EXPECT_EQ(RunMonteCarlo(nearest.circuit, run.state, options.real, {}).passed, o.nearest_passed);
  EXPECT_EQ(o.midband.has_value(), std::isfinite(c.q_inductor));
}

INSTANTIATE_TEST_SUITE_P(Topologies, CoupledOptimizer,
                         ::testing::Values(CoupledCase{"TopCLossless", CouplingTopology::TopC,
                                                       std::numeric_limits<double>::infinity()},
                                           CoupledCase{"TopLQ400", CouplingTopology::TopL, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 7 MHz transmitter low-pass with lossless 5 % parts: below 95 %, the
// suggestion names tighter parts, and those tolerances on the same draws
// (an evaluator of its own) reach the target.
TEST(OptimizerSuggestion, TighterTolerancesReachTheTarget) {
  const DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.1"},
                                                                         {Field::As, "40"},
                                                                         {Field::Fc, "7.3M"},
                                                                         {Field::Fs, "14M"},
                                                                         {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit);
  YieldOptimizationOptions options;
  options.real.series = PreferredSeries::E24;
  options.real.tol_inductor = options.real.tol_capacitor = 0.05;
  options.real.trials = 2000;
  options.search_trials = 500;
  const YieldOptimization o = OptimizeYield(run.state, run.state.prototype_order, false, options);
  ASSERT_FALSE(o.target_reached);
  // Order 6: the listed load is not Z, and the answer keeps it.
  ASSERT_TRUE(run.circuit->load_resistance);
  EXPECT_NE(*run.circuit->load_resistance, 50);
  EXPECT_EQ(o.circuit.load_resistance, run.circuit->load_resistance);
  ASSERT_TRUE(o.suggestion);
  const YieldSuggestion& s = *o.suggestion;
  ASSERT_EQ(s.kind, SuggestionKind::Tolerance) << s.text;
  ASSERT_FALSE(s.parts.empty());
  const YieldEvaluator draws(o.circuit, run.state, options.real);
  YieldOptions how;
  for (std::size_t p = 0; p < draws.PartCount(); ++p) {
    const bool named =
        std::find(s.parts.begin(), s.parts.end(), draws.PartName(p)) != s.parts.end();
    how.tolerances.push_back(named ? s.tolerance_pct / 100 : 0.05);
  }
  const YieldEvaluation e = draws.Evaluate(s.circuit, how);
  EXPECT_GE(e.yield, 0.95);
  EXPECT_DOUBLE_EQ(e.yield, s.yield);
  EXPECT_LT(s.tolerance_pct, 5);
}

// A suggestion is a change of the inputs, and its yield is what the
// optimisation gives with that change made: for designs below the target
// (a tolerance change and higher-Q changes among them), the change is
// applied to the options as a user would (every inductor or every
// capacitor at one tolerance, another Q, series or order) and the
// optimisation run again on the same seed reaches the stated yield and
// part list.
struct SuggestionCase {
  const char* name;
  Selections selections;
  std::map<Field, std::string> fields;
  PreferredSeries series;
  double tolerance;
  double q_inductor;
  double q_capacitor;
  test_support::DesignChoices choices = {};
  // No change alone reaches the target: the suggestion combines several.
  bool combined = false;
};

void PrintTo(const SuggestionCase& c, std::ostream* os) {
  *os << c.name;
}

class OptimizerSuggestions : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(OptimizerSuggestions, ApplyingTheChangeGivesTheStatedYield) {
  const SuggestionCase& c = GetParam();
  const DesignRun run = RunDesign(c.selections, c.fields, c.choices);
  ASSERT_TRUE(run.circuit);
  YieldOptimizationOptions options;
  if (c.choices.coupling)
    options.coupled = CoupledLadderChoice{*c.choices.coupling, c.choices.resonator_inductance};
  options.real.series = c.series;
  options.real.tol_inductor = options.real.tol_capacitor = c.tolerance;
  options.real.q_inductor = c.q_inductor;
  options.real.q_capacitor = c.q_capacitor;
  options.real.trials = 600;
  options.real.seed = 5;
  options.search_trials = 200;
  const std::int32_t order = run.state.prototype_order;
  const YieldOptimization o = OptimizeYield(run.state, order, false, options);
  ASSERT_FALSE(o.target_reached);
  ASSERT_TRUE(o.suggestion);
  const YieldSuggestion& s = *o.suggestion;
  ASSERT_NE(s.kind, SuggestionKind::None) << s.text;

  if (c.combined) {
    EXPECT_EQ(s.kind, SuggestionKind::Combined) << s.text;
    EXPECT_GE(s.changes.size(), 2U) << s.text;
  } else {
    ASSERT_FALSE(s.changes.empty());
    EXPECT_EQ(s.changes.front(), s.kind) << s.text;
  }

  // Each change that the suggestion is made of, applied as a user would.
  YieldOptimizationOptions changed = options;
  std::int32_t changed_order = order;
  for (SuggestionKind change : s.changes) {
    switch (change) {
      case SuggestionKind::Series:
        ASSERT_TRUE(s.series);
        EXPECT_GT(*s.series, c.series);
        changed.real.series = *s.series;
        break;
      case SuggestionKind::Order:
        changed_order = IsBandForm(c.selections.form) ? s.order / 2 : s.order;
        EXPECT_GT(changed_order, order);
        break;
      case SuggestionKind::Quality:
        EXPECT_TRUE(s.q_inductor > c.q_inductor || s.q_capacitor > c.q_capacitor) << s.text;
        changed.real.q_inductor = s.q_inductor;
        changed.real.q_capacitor = s.q_capacitor;
        break;
      case SuggestionKind::Tolerance:
        EXPECT_FALSE(s.parts.empty());
        EXPECT_LT(s.tolerance_pct, 100 * c.tolerance);
        break;
      default:
        ADD_FAILURE() << "not a change of the inputs";
        break;
    }
  }
  // The named parts at the named tolerance: one tolerance for the
  // inductors and one for the capacitors, as --tol-l and --tol-c give.
  std::optional<double> tol_l, tol_c;
  for (const OptimizedPart& p : o.parts) {
    const bool named = std::find(s.parts.begin(), s.parts.end(), p.name) != s.parts.end();
    const double t = named ? s.tolerance_pct / 100 : c.tolerance;
    std::optional<double>& group = p.name[0] == 'L' ? tol_l : tol_c;
    if (group) {
      EXPECT_EQ(*group, t) << p.name << ": not one tolerance per kind of part";
    }
    group = t;
  }
  if (tol_l) changed.real.tol_inductor = *tol_l;
  if (tol_c) changed.real.tol_capacitor = *tol_c;
  if (s.kind == SuggestionKind::Tolerance) {
    EXPECT_FALSE(s.parts.empty());
  }

  const YieldOptimization again = OptimizeYield(run.state, changed_order, false, changed);
  EXPECT_TRUE(again.target_reached) << s.text;
  EXPECT_GE(s.yield, options.target_yield);
  EXPECT_DOUBLE_EQ(again.yield, s.yield) << s.text;
  EXPECT_DOUBLE_EQ(again.yield_low, s.yield_low);
  EXPECT_DOUBLE_EQ(again.yield_high, s.yield_high);
  ASSERT_EQ(again.parts.size(), s.part_list.size());
  for (std::size_t i = 0; i < again.parts.size(); ++i)
    EXPECT_EQ(again.parts[i].value, s.part_list[i].value) << again.parts[i].name;
}

const std::map<Field, std::string>& TransmitterLowPass() {
  static const std::map<Field, std::string> fields = {{Field::Ap, "0.1"},
                                                      {Field::As, "40"},
                                                      {Field::Fc, "7.3M"},
                                                      {Field::Fs, "14M"},
                                                      {Field::Z, "50"}};
  return fields;
}

// The 10.7 MHz IF filter of a 2 % band.
const std::map<Field, std::string>& NarrowIfFilter() {
  static const std::map<Field, std::string> fields = {{Field::Ap, "0.5"},   {Field::As, "40"},
                                                      {Field::Fo, "10.7M"}, {Field::Fb, "200k"},
                                                      {Field::Ws, "3"},     {Field::Z, "50"}};
  return fields;
}

INSTANTIATE_TEST_SUITE_P(
    BelowTarget, OptimizerSuggestions,
    ::testing::Values(
        SuggestionCase{"TransmitterLowPassE12LossyParts",
                       {FilterForm::LPF, Characteristic::TW, Termination::RR},
                       TransmitterLowPass(),
                       PreferredSeries::E12,
                       0.05,
                       150,
                       1000},
        SuggestionCase{"TransmitterLowPassE24LosslessParts",
                       {FilterForm::LPF, Characteristic::TW, Termination::RR},
                       TransmitterLowPass(),
                       PreferredSeries::E24,
                       0.05,
                       std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity()},
        SuggestionCase{"OverviewBandPassE24",
                       {FilterForm::BPF, Characteristic::TW, Termination::RR},
                       test_support::OverviewBandFields(),
                       PreferredSeries::E24,
                       0.05,
                       100,
                       std::numeric_limits<double>::infinity()},
        // A steep low-pass of 10 % parts: neither tighter parts of E12
        // nor a finer series alone reach the target, both together do.
        SuggestionCase{"SteepLowPassE12TenPercent",
                       {FilterForm::LPF, Characteristic::TW, Termination::RR},
                       {{Field::Ap, "0.1"},
                        {Field::As, "60"},
                        {Field::Fc, "7.3M"},
                        {Field::Fs, "10M"},
                        {Field::Z, "50"}},
                       PreferredSeries::E12,
                       0.1,
                       std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity(),
                       {},
                       true},
        // A coupled ladder keeps its topology and inductance
        // through the change (an order change designs a
        // coupled ladder of that order).
        SuggestionCase{"WideIfFilterTopCE24",
                       {FilterForm::BPF, Characteristic::TW, Termination::RR},
                       WideIfFilter(),
                       PreferredSeries::E24,
                       0.01,
                       std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity(),
                       {false, std::nullopt, std::nullopt, CouplingTopology::TopC, 1e-6}},
        // The 2 % band: inductors of Q 400 droop its edges far beyond Ap,
        // and a higher Q reaches the target.
        SuggestionCase{"IfFilterTopLE192Q400",
                       {FilterForm::BPF, Characteristic::TW, Termination::RR},
                       {{Field::Ap, "0.5"},
                        {Field::As, "40"},
                        {Field::Fo, "10.7M"},
                        {Field::Fb, "200k"},
                        {Field::Ws, "3"},
                        {Field::Z, "50"}},
                       PreferredSeries::E192,
                       0.001,
                       400,
                       std::numeric_limits<double>::infinity(),
                       {false, std::nullopt, std::nullopt, CouplingTopology::TopL, 1e-6}},
        // The same band with 5 % parts of E24 and Q 100: no change alone
        // reaches the target; a higher Q with tight parts of a fine
        // series does.
        SuggestionCase{"IfFilterTopCE24Q100",
                       {FilterForm::BPF, Characteristic::TW, Termination::RR},
                       NarrowIfFilter(),
                       PreferredSeries::E24,
                       0.05,
                       100,
                       std::numeric_limits<double>::infinity(),
                       {false, std::nullopt, std::nullopt, CouplingTopology::TopC, 1e-6},
                       true},
        SuggestionCase{"IfFilterTopLE24Q100",
                       {FilterForm::BPF, Characteristic::TW, Termination::RR},
                       NarrowIfFilter(),
                       PreferredSeries::E24,
                       0.05,
                       100,
                       std::numeric_limits<double>::infinity(),
                       {false, std::nullopt, std::nullopt, CouplingTopology::TopL, 1e-6},
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptimizerRun, ProgressRisesToItsTotalAndCancelStops) {
  const OptimizerCase& c = Cases()[0];
  const DesignRun run = RunDesign(c.selections, c.fields);
  ASSERT_TRUE(run.circuit);
  YieldOptimizationOptions options = Options(c, 2);
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  options.control.progress = [&](std::int64_t done, std::int64_t total) {
    seen.emplace_back(done, total);
    return true;
  };
  const YieldOptimization done =
      OptimizeYield(run.state, run.state.prototype_order, false, options);
  EXPECT_FALSE(done.cancelled);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i)
    EXPECT_GT(seen[i].first, seen[i - 1].first);
  EXPECT_EQ(seen.back().first, seen.back().second);

  int calls = 0;
  options.control.progress = [&](std::int64_t, std::int64_t) { return ++calls < 3; };
  const YieldOptimization cancelled =
      OptimizeYield(run.state, run.state.prototype_order, false, options);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(calls, 3);
}

TEST(OptimizerRun, RefusesWhatItCannotDo) {
  const OptimizerCase& c = Cases()[0];
  const DesignRun run = RunDesign(c.selections, c.fields);
  ASSERT_TRUE(run.circuit);
  YieldOptimizationOptions no_series = Options(c, 1);
  no_series.real.series.reset();
  EXPECT_THROW(OptimizeYield(run.state, run.state.prototype_order, false, no_series),
               std::invalid_argument);
  for (double target : {0.0, -0.5, 1.5}) {
    YieldOptimizationOptions o = Options(c, 1);
    o.target_yield = target;
    EXPECT_THROW(OptimizeYield(run.state, run.state.prototype_order, false, o),
                 std::invalid_argument)
        << target;
  }
}

// quarnel-calc --optimize --json: a Monte Carlo in numpy, written from the
// circuit of the JSON with its own draws, finds the reported yield within
// its 95 % interval (widened by the reference's own 2 sigma). Python or
// numpy missing is a failure: scripts/setup.sh installs them.
TEST(OptimizerCalc, NumpyMonteCarloReproducesTheReportedYield) {
  ASSERT_FALSE(kPython.empty()) << "no /usr/bin/python3 (scripts/setup.sh installs it)";
  const test_support::ScratchDirectory dir("optimize");
  const struct {
    std::vector<std::string> args;
  } runs[] = {
      {{"--char", "tw", "--ap", "0.1", "--as", "40", "--fc", "7.3M", "--fs", "14M", "--z", "50",
        "--series", "E24", "--tolerance", "5%", "--trials", "4000"}},
      {{"--form",         "bpf", "--char", "tw",  "--ap",        "0.5", "--as",     "40",
        "--fo",           "1k",  "--fb",   "200", "--ws",        "3",   "--z",      "50",
        "--series",       "E24", "--ql",   "300", "--tolerance", "3%",  "--trials", "4000",
        "--target-yield", "1"}},
      // A coupled ladder: couplings in series, resonators to ground.
      {{"--form",      "bpf",   "--char",        "tw",    "--ap",     "0.5", "--as", "40",
        "--fo",        "10.7M", "--fb",          "1.07M", "--ws",     "3",   "--z",  "50",
        "--topology",  "top-l", "--resonator-l", "1u",    "--series", "E24", "--ql", "400",
        "--tolerance", "1%",    "--trials",      "4000"}},
  };
  for (const auto& r : runs) {
    std::vector<std::string> argv = {kCalc, "--optimize", "--json"};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    const test_support::ProcessResult calc = test_support::RunProcess(argv, dir.path());
    const nlohmann::json parsed = nlohmann::json::parse(calc.out);
    // Exit status 3 exactly when the target is not reached.
    EXPECT_EQ(calc.status, parsed.at("optimization").at("target_reached").get<bool>() ? 0 : 3)
        << calc.err;
    const std::filesystem::path json = dir.path() / "answer.json";
    std::ofstream(json) << calc.out;
    const nlohmann::json answer = nlohmann::json::parse(calc.out);
    const nlohmann::json& opt = answer.at("optimization");
    // The circuit of the JSON is the optimised one.
    std::size_t part = 0;
    for (const nlohmann::json& arm : answer.at("circuit").at("arms")) {
      for (const char* key : {"L", "C"}) {
        if (arm.at(key).is_null()) continue;
        EXPECT_EQ(arm.at(key).get<double>(), opt.at("parts").at(part).at("value").get<double>());
        ++part;
      }
    }
    const int trials = 12000;
    const test_support::ProcessResult py = test_support::RunProcess(
        {kPython, kYieldReference, json.string(), std::to_string(trials), "5"}, dir.path());
    ASSERT_EQ(py.status, 0) << "the reference failed (python3-numpy installed?): " << py.err;
    std::istringstream fields(py.out);
    double yield = -1;
    fields >> yield;
    const double sigma = std::sqrt(std::max(yield * (1 - yield), 1e-4) / trials);
    const double low = opt.at("yield_interval").at(0).get<double>();
    const double high = opt.at("yield_interval").at(1).get<double>();
    EXPECT_GE(yield, low - 2 * sigma) << calc.out.substr(0, 200);
    EXPECT_LE(yield, high + 2 * sigma);
    EXPECT_GE(opt.at("yield").get<double>(), opt.at("nearest_yield").get<double>());
  }
}

// The g-values of the equal-ripple low-pass prototype of order n for a
// ripple of Ap dB (the closed forms of Matthaei, Young and Jones, 4.05).
std::vector<double> ChebyshevG(int n, double ap) {
  const double beta = std::log(1 / std::tanh(ap / 17.37));
  const double gamma = std::sinh(beta / (2 * n));
  std::vector<double> a(n + 1), b(n + 1), g(n + 1);
  for (int k = 1; k <= n; ++k) {
    a[k] = std::sin((2 * k - 1) * M_PI / (2 * n));
    b[k] = gamma * gamma + std::pow(std::sin(k * M_PI / n), 2);
  }
  g[1] = 2 * a[1] / gamma;
  for (int k = 2; k <= n; ++k)
    g[k] = 4 * a[k - 1] * a[k] / (b[k - 1] * g[k - 1]);
  return {g.begin() + 1, g.end()};
}

// With Q 100 inductors the 10.7 MHz IF filter of 2 % band loses about
// 11 to 14 dB in the middle whatever the topology: --optimize says so
// plainly, with the inductor Q that brings it under 1 dB. That Q lies near
// the one of the closed form of the dissipation at fo, 4.343·Σg·fo/(fb·Q)
// dB for the 0.5 dB left by the ripple valley at fo (within 15 %: the form
// is of first order and ignores that valley's mismatch), and the listed
// ladder analysed in numpy with that Q loses 1 dB at fo.
TEST(OptimizerCalc, CoupledLossNoteNamesTheQForOneDecibel) {
  ASSERT_FALSE(kPython.empty()) << "no /usr/bin/python3 (scripts/setup.sh installs it)";
  const test_support::ScratchDirectory dir("optimize-loss");
  const std::vector<double> g = ChebyshevG(4, 0.5);
  double sum_g = 0;
  for (double v : g)
    sum_g += v;
  const double fo = 10.7e6, fb = 200e3;
  const double closed_form_q = 4.343 * sum_g * fo / fb / (1 - 0.5);
  for (const char* topology : {"top-c", "top-l"}) {
    SCOPED_TRACE(topology);
    const std::vector<std::string> args = {
        kCalc,      "--form", "bpf",  "--char",     "tw",         "--ap",          "0.5",
        "--as",     "40",     "--fo", "10.7M",      "--fb",       "200k",          "--ws",
        "3",        "--z",    "50",   "--topology", topology,     "--resonator-l", "1u",
        "--series", "E24",    "--ql", "100",        "--optimize", "--trials",      "300"};
    const test_support::ProcessResult text = test_support::RunProcess(args, dir.path());
    EXPECT_EQ(text.status, 3) << text.err;
    const std::string head =
        "Midband loss at 10.70000MHz with inductors Q 100.0, capacitors Q "
        "lossless: ";
    const std::size_t at = text.out.find(head);
    ASSERT_NE(at, std::string::npos) << text.out;
    const double loss = std::stod(text.out.substr(at + head.size()));
    EXPECT_GT(loss, 10);
    EXPECT_LT(loss, 15);
    EXPECT_NE(text.out.find("The parts' Q times the fractional bandwidth (fb/fo = 1.869 %)"),
              std::string::npos)
        << text.out;
    const std::string q_head = "Inductor Q for a midband loss of 1 dB of the listed ladder: ";
    const std::size_t q_at = text.out.find(q_head);
    ASSERT_NE(q_at, std::string::npos) << text.out;
    const double q = std::stod(text.out.substr(q_at + q_head.size()));
    EXPECT_NEAR(q, closed_form_q, 0.15 * closed_form_q);

    std::vector<std::string> json_args = args;
    json_args.push_back("--json");
    const test_support::ProcessResult json_run = test_support::RunProcess(json_args, dir.path());
    const nlohmann::json answer = nlohmann::json::parse(json_run.out);
    const nlohmann::json& note = answer.at("optimization").at("midband_loss");
    EXPECT_NEAR(note.at("inductor_q_for_1db").get<double>(), q, 0.05);
    EXPECT_NEAR(note.at("listed").at("loss_db").get<double>(), loss, 1e-3);
    // No part list passes here: the answer is the nearest values, not one
    // that the search led astray (a detuned ladder losing tens of dB).
    EXPECT_EQ(answer.at("optimization").at("passed"), 0);
    for (const nlohmann::json& p : answer.at("optimization").at("parts"))
      EXPECT_EQ(p.at("value"), p.at("nearest")) << p.dump();
    const std::filesystem::path json = dir.path() / "answer.json";
    std::ofstream(json) << json_run.out;
    for (const auto& [with_q, want_db] :
         {std::pair{note.at("inductor_q_for_1db").get<double>(), 1.0}, std::pair{100.0, loss}}) {
      const test_support::ProcessResult py = test_support::RunProcess(
          {kPython, kYieldReference, json.string(), "--midband", std::to_string(with_q)},
          dir.path());
      ASSERT_EQ(py.status, 0) << "the reference failed (python3-numpy installed?): " << py.err;
      EXPECT_NEAR(std::stod(py.out), want_db, 2e-3) << with_q;
    }
  }
}

}  // namespace
}  // namespace quarnel
