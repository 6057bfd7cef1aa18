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
};

void PrintTo(const SuggestionCase& c, std::ostream* os) {
  *os << c.name;
}

class OptimizerSuggestions : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(OptimizerSuggestions, ApplyingTheChangeGivesTheStatedYield) {
  const SuggestionCase& c = GetParam();
  const DesignRun run = RunDesign(c.selections, c.fields);
  ASSERT_TRUE(run.circuit);
  YieldOptimizationOptions options;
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

  YieldOptimizationOptions changed = options;
  std::int32_t changed_order = order;
  switch (s.kind) {
    case SuggestionKind::Series:
      ASSERT_TRUE(s.series);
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
    default:
      break;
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

INSTANTIATE_TEST_SUITE_P(
    BelowTarget, OptimizerSuggestions,
    ::testing::Values(SuggestionCase{"TransmitterLowPassE12LossyParts",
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
                                     std::numeric_limits<double>::infinity()}),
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

}  // namespace
}  // namespace quarnel
