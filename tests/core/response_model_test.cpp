// The model behind the response plots, without a display: the figures of the
// real circuit beside the ideal one (against quarnel-calc's report), the
// ranges and views, the reading of every curve, the parts as the series
// writes them, the names of the files and the texts.
#include "main/response_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "common/number_text.h"
#include "design_run.h"
#include "main/plot_axis.h"
#include "main/response_texts.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::DesignRun;
using test_support::RunDesign;

DesignRun OverviewBpf() {
  return RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                   test_support::OverviewBandFields());
}

ResponseModel ModelOf(const DesignRun& run) {
  ResponseModel model;
  model.SetDesign(run.state, run.outcome.listed);
  return model;
}

RealFilterOptions E24WithQ100() {
  RealFilterOptions options;
  options.series = PreferredSeries::E24;
  options.q_inductor = 100;
  return options;
}

// quarnel-calc's figures of the ladder as built: the relative loss at each
// band edge and the midband loss.
struct CalcFigures {
  std::map<std::string, double> edges;
  double midband_db = NAN;
};

CalcFigures QuarnelCalcFigures() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quarnel-model-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const test_support::ProcessResult r = test_support::RunProcess({QUARNEL_CALC_PATH,
                                                                  "--form",
                                                                  "bpf",
                                                                  "--char",
                                                                  "tw",
                                                                  "--ap",
                                                                  "0.5",
                                                                  "--as",
                                                                  "40",
                                                                  "--fo",
                                                                  "1k",
                                                                  "--fb",
                                                                  "200",
                                                                  "--ws",
                                                                  "3",
                                                                  "--z",
                                                                  "50",
                                                                  "--series",
                                                                  "E24",
                                                                  "--ql",
                                                                  "100",
                                                                  "--check"},
                                                                 dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 3) << "an edge fails: " << r.err;
  CalcFigures figures;
  const std::regex edge(R"(^ (f[cs][12]?)=\s*\S+\s*\S*Hz\s+(-?[0-9.]+) dB)");
  const std::regex midband(R"(^Midband loss at \S+: (-?[0-9.]+) dB)");
  std::istringstream lines(r.out);
  bool as_built = false;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.rfind("Check of the ladder as built", 0) == 0) as_built = true;
    if (as_built && std::regex_search(line, m, edge)) figures.edges[m[1]] = std::stod(m[2]);
    if (std::regex_search(line, m, midband)) figures.midband_db = std::stod(m[1]);
  }
  return figures;
}

TEST(ResponseModel, RealCircuitFiguresAreQuarnelCalcsForEveryEdge) {
  const DesignRun run = OverviewBpf();
  ResponseModel model = ModelOf(run);
  ASSERT_TRUE(model.HasDesign());
  EXPECT_FALSE(model.Check().real_pass.has_value()) << "ideal parts: no real figures";
  model.SetRealParts(E24WithQ100());
  const CheckFigures& check = model.Check();
  ASSERT_TRUE(check.real_pass.has_value());
  EXPECT_FALSE(*check.real_pass);
  EXPECT_TRUE(check.ideal_pass);

  const CalcFigures calc = QuarnelCalcFigures();
  ASSERT_EQ(calc.edges.size(), 4u);
  ASSERT_EQ(check.edges.size(), 4u);
  for (const EdgeFigures& e : check.edges) {
    ASSERT_TRUE(e.real.has_value()) << e.name;
    ASSERT_EQ(calc.edges.count(e.name), 1u) << e.name;
    EXPECT_NEAR(e.real->relative_loss_db, calc.edges.at(e.name), 1e-6) << e.name;
    EXPECT_NE(e.real->relative_loss_db, e.ideal.relative_loss_db) << e.name;
  }
  ASSERT_TRUE(check.real_midband.has_value());
  EXPECT_NEAR(check.real_midband->loss_db, calc.midband_db, 1e-6);
  EXPECT_EQ(LossFigure(*check.real_midband), "2.12");
}

TEST(ResponseModel, RangesAndTheirRefusals) {
  ResponseModel model = ModelOf(OverviewBpf());
  const PlotRange log = model.Range();
  EXPECT_TRUE(log.logarithmic);
  // The curves reach past the shown range on both sides.
  EXPECT_LT(model.Curves().ideal_loss.x.front(), log.start);
  EXPECT_GT(model.Curves().ideal_loss.x.back(), log.stop);

  struct Case {
    bool logarithmic;
    double start, stop;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{true, 0, 2000, false},
                                         {true, 500, 2000, true},
                                         {true, 2000, 500, false},
                                         {false, 0, 2000, true},
                                         {false, -1, 2000, false},
                                         {false, 800, 800, false},
                                         {true, 500, INFINITY, false}}) {
    model.SetLogarithmic(c.logarithmic);
    const PlotRange before = model.Range();
    EXPECT_EQ(model.SetRange(c.start, c.stop), c.accepted) << c.start << " " << c.stop;
    const PlotRange after = model.Range();
    EXPECT_EQ(after.start, c.accepted ? c.start : before.start);
    EXPECT_EQ(after.stop, c.accepted ? c.stop : before.stop);
  }
}

TEST(ResponseModel, PassbandViewShowsTheRippleOfEveryLossCurve) {
  const DesignRun run = OverviewBpf();
  ResponseModel model = ModelOf(run);
  const PlotView full = model.DefaultView();
  PlotView pass = model.PassbandView();
  const double width = run.state.fc2 - run.state.fc1;
  EXPECT_LT(pass.f_low, run.state.fc1);
  EXPECT_GT(pass.f_low, run.state.fc1 - 0.2 * width);
  EXPECT_GT(pass.f_high, run.state.fc2);
  EXPECT_LT(pass.f_high, run.state.fc2 + 0.2 * width);
  // Equal ripple of Ap = 0.5 dB above the passband maximum (0 dB here).
  EXPECT_LE(pass.loss_low, 0);
  EXPECT_GE(pass.loss_high, 0.5);
  EXPECT_LT(pass.loss_high - pass.loss_low, 1);
  EXPECT_GT(full.loss_high - full.loss_low, 40);

  // The lossy circuit's passband lies about 2 dB lower: the view holds it.
  model.SetRealParts(E24WithQ100());
  pass = model.PassbandView();
  EXPECT_GE(pass.loss_high, model.Check().real_midband->loss_db);
}

TEST(ResponseModel, CursorReadsEveryCurveShown) {
  ResponseModel model = ModelOf(OverviewBpf());
  CursorReading r = model.ReadingAt(1000);
  EXPECT_NEAR(*r.ideal_loss, AnalyzeLadder(model.Circuit(), 1000).loss_db, 1e-9);
  EXPECT_TRUE(r.return_loss && r.group_delay);
  EXPECT_FALSE(r.real_loss || r.envelope_low) << "no real circuit, no Monte Carlo run";

  model.SetRealParts(E24WithQ100());
  MonteCarloResult mc;
  mc.trials = 10;
  mc.sweep = {{900, 1, 2, 3, 4, 5}, {1100, 1, 4, 5, 6, 7}};
  model.SetMonteCarlo(mc);
  r = model.ReadingAt(1000);
  ASSERT_TRUE(r.real_loss);
  ASSERT_TRUE(r.group_delay);
  ASSERT_TRUE(r.envelope_low && r.envelope_high);
  EXPECT_NEAR(*r.real_loss, model.Check().real_midband->loss_db, 1e-3);  // read between points
  // Between 900 and 1100 Hz, interpolated in log frequency.
  const double t = std::log(1000.0 / 900) / std::log(1100.0 / 900);
  EXPECT_NEAR(*r.envelope_low, 2 + 2 * t, 1e-9);
  EXPECT_NEAR(*r.envelope_high, 4 + 2 * t, 1e-9);
  const std::string text = CursorText(r, DelayUnitFor(model.Curves().group_delay));
  for (const char* word : {"f = 1.00000kHz", "損失", "実回路", "5〜95 %", "反射損失", "群遅延"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;

  // A narrow view gives the frequency the digits it needs.
  EXPECT_EQ(CursorText(model.ReadingAt(1000), {}, 0.001).rfind("f = 1.000000kHz", 0), 0u)
      << CursorText(model.ReadingAt(1000), {}, 0.001);

  // A new series drops the spread of the old one.
  model.SetRealParts(std::nullopt);
  EXPECT_FALSE(model.MonteCarlo().has_value());
  EXPECT_TRUE(model.Curves().envelope_low.x.empty());
}

TEST(ResponseModel, PreferredValuesAsTheSeriesWritesThem) {
  ResponseModel model = ModelOf(OverviewBpf());
  struct Case {
    PreferredSeries series;
    int digits;
  };
  for (const Case& c : {Case{PreferredSeries::E24, 2}, Case{PreferredSeries::E96, 3}}) {
    RealFilterOptions options;
    options.series = c.series;
    model.SetRealParts(options);
    const std::vector<RoundedPart> parts = CircuitParts(model.Circuit(), c.series);
    const std::vector<PartRow> rows = model.Parts();
    ASSERT_EQ(rows.size(), parts.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string text = rows[i].preferred;
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), parts[i].name[0] == 'L' ? 'H' : 'F');
      text.pop_back();
      EXPECT_NEAR(ParseNumber(text) / parts[i].preferred, 1, 1e-12) << text;
      // The significant digits of the number before the prefix letter.
      std::string digits;
      for (const char ch : text.substr(0, text.find_first_not_of("0123456789.")))
        if (ch != '.') digits += ch;
      digits.erase(0, digits.find_first_not_of('0'));
      digits.erase(digits.find_last_not_of('0') + 1);
      const int significant = static_cast<int>(digits.size());
      EXPECT_LE(significant, c.digits) << rows[i].preferred;
      EXPECT_NE(rows[i].deviation, "-0.00");
    }
  }
  // The E24 value of the issue: 910 µH, not "910.00000uH".
  RealFilterOptions e24;
  e24.series = PreferredSeries::E24;
  model.SetRealParts(e24);
  EXPECT_EQ(TickLabel(910e-6, 10e-6, TickLabelStyle::SiPrefix) + "H", "910uH");
}

TEST(ResponseModel, MonteCarloJobSpansTheShownRange) {
  ResponseModel model = ModelOf(OverviewBpf());
  ToleranceChoice tolerances;
  tolerances.trials = 100;
  const MonteCarloJob job = model.MonteCarloJobFor(tolerances);
  ASSERT_EQ(job.frequencies.size(), static_cast<std::size_t>(ResponseModel::kEnvelopePoints));
  EXPECT_DOUBLE_EQ(job.frequencies.front(), model.Range().start);
  EXPECT_DOUBLE_EQ(job.frequencies.back(), model.Range().stop);
  EXPECT_DOUBLE_EQ(job.options.tol_inductor, 0.05);
  tolerances.inductor_percent = 150;
  EXPECT_THROW(model.MonteCarloJobFor(tolerances), std::invalid_argument);
}

// The yield optimisation: refused without a series; its answer becomes the
// real circuit (its check and envelope are those of the optimised parts),
// the parts gain their optimised values, and other real parts drop it.
TEST(ResponseModel, OptimizationReplacesTheRealCircuitUntilThePartsChange) {
  const DesignRun run = OverviewBpf();
  ResponseModel model = ModelOf(run);
  ToleranceChoice tolerances;
  tolerances.trials = 400;
  EXPECT_THROW(model.OptimizationJobFor(tolerances), std::invalid_argument);
  model.SetRealParts(E24WithQ100());
  const OptimizationJob job = model.OptimizationJobFor(tolerances);
  EXPECT_EQ(job.order, run.state.prototype_order);
  EXPECT_EQ(job.options.real.trials, 400);
  EXPECT_EQ(job.frequencies.size(), static_cast<std::size_t>(ResponseModel::kEnvelopePoints));

  OptimizationJob quick = job;
  quick.options.search_trials = 200;
  quick.options.target_yield = 0.001;
  std::int64_t last = -1;
  MonteCarloControl control;
  control.progress = [&last](std::int64_t done, std::int64_t total) {
    EXPECT_GT(done, last);
    EXPECT_EQ(total, 1000);
    last = done;
    return true;
  };
  OptimizationOutcome outcome = RunOptimizationJob(quick, control);
  ASSERT_FALSE(outcome.cancelled);
  EXPECT_EQ(last, 1000);
  // The envelope is the Monte Carlo of the optimised circuit on the same draws.
  EXPECT_EQ(outcome.envelope.passed, outcome.optimization.passed);
  const YieldOptimization answer = outcome.optimization;
  model.SetOptimization(std::move(outcome));
  ASSERT_TRUE(model.Optimization());
  const SpecificationCheck expected = CheckSpecification(answer.circuit, run.state);
  ASSERT_TRUE(model.Check().real_pass);
  EXPECT_EQ(*model.Check().real_pass, expected.all_pass);
  ASSERT_TRUE(model.MonteCarlo());
  EXPECT_FALSE(model.Curves().envelope_low.x.empty());
  const std::vector<PartRow> rows = model.Parts();
  ASSERT_EQ(rows.size(), answer.parts.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_FALSE(rows[i].optimized.empty()) << rows[i].name;
    // The text reads back as the optimised value.
    EXPECT_NEAR(ParseNumber(rows[i].optimized.substr(0, rows[i].optimized.size() - 1)),
                answer.parts[i].value, 1e-9 * answer.parts[i].value)
        << rows[i].optimized;
  }

  model.SetRealParts(E24WithQ100());
  EXPECT_FALSE(model.Optimization());
  EXPECT_FALSE(model.MonteCarlo());
  EXPECT_TRUE(model.Parts().front().optimized.empty());

  // A cancel ends the job without an answer.
  control.progress = [](std::int64_t, std::int64_t) { return false; };
  EXPECT_TRUE(RunOptimizationJob(quick, control).cancelled);
}

// The window optimises a coupled-resonator ladder as quarnel-calc does: the
// job keeps its topology and resonator inductance, and the answer keeps
// one resonator inductance, the preferred one of the rounding.
TEST(ResponseModel, OptimizationOfACoupledLadderKeepsItsTopology) {
  const DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                {{Field::Ap, "0.5"},
                 {Field::As, "40"},
                 {Field::Fo, "10.7M"},
                 {Field::Fb, "1.07M"},
                 {Field::Ws, "3"},
                 {Field::Z, "50"}},
                {false, std::nullopt, std::nullopt, CouplingTopology::TopL, 1.02e-6});
  ASSERT_TRUE(run.outcome.listed);
  ResponseModel model = ModelOf(run);
  model.SetRealParts(E24WithQ100());
  ToleranceChoice tolerances;
  tolerances.inductor_percent = tolerances.capacitor_percent = 1;
  tolerances.trials = 300;
  OptimizationJob job = model.OptimizationJobFor(tolerances);
  ASSERT_TRUE(job.options.coupled);
  EXPECT_EQ(job.options.coupled->topology, CouplingTopology::TopL);
  EXPECT_EQ(job.options.coupled->resonator_inductance, 1.02e-6);
  job.options.search_trials = 150;
  job.options.suggest = false;
  const OptimizationOutcome outcome = RunOptimizationJob(job, {});
  ASSERT_FALSE(outcome.cancelled);
  for (const Arm& arm : outcome.optimization.circuit.arms) {
    if (arm.placement == ArmPlacement::Shunt) {
      EXPECT_EQ(arm.inductance, 1e-6);
    } else {
      EXPECT_EQ(arm.kind, ArmKind::Inductor);
    }
  }
  EXPECT_TRUE(outcome.optimization.midband);  // Q 100
}

TEST(ResponseModel, FileNamesFromTheDesign) {
  ResponseModel none;
  EXPECT_EQ(none.FileStem(), "response");
  EXPECT_EQ(ModelOf(OverviewBpf()).FileStem(), "bpf-tw-rr-8");
  const DesignRun ri =
      RunDesign({FilterForm::LPF, Characteristic::WW, Termination::RI}, {{Field::Ap, "3"},
                                                                         {Field::As, "40"},
                                                                         {Field::Fc, "1k"},
                                                                         {Field::Fs, "3k"},
                                                                         {Field::Z, "50"}});
  const ResponseModel lpf = ModelOf(ri);
  EXPECT_EQ(lpf.FileStem(), "lpf-ww-ri-" + std::to_string(DisplayedOrder(lpf.Circuit())));
  EXPECT_NE(ChartTitle(lpf).find("R-∞"), std::string::npos) << ChartTitle(lpf);

  struct Case {
    const char* typed;
    const char* written;
  };
  for (const Case& c : std::vector<Case>{{"/tmp/plot", "/tmp/plot.png"},
                                         {"/tmp/plot.", "/tmp/plot.png"},
                                         {"/tmp/plot.png", "/tmp/plot.png"},
                                         {"/tmp/plot.PNG", "/tmp/plot.PNG"},
                                         {"/tmp/v1.2/plot", "/tmp/v1.2/plot.png"},
                                         {"plot.svg", "plot.svg"}}) {
    EXPECT_EQ(WithExtension(c.typed, ".png"), c.written) << c.typed;
  }
}

TEST(ResponseModel, TheWindowOpensBesideTheMainWindowWhereTheScreenHasRoom) {
  const ScreenBox screen{0, 0, 1920, 1040};
  struct Case {
    ScreenBox main;
    int width, height;
    std::optional<ScreenSpot> spot;
  };
  for (const Case& c : std::vector<Case>{
           {{100, 50, 635, 700}, 1100, 700, ScreenSpot{635, 50}},     // to the right
           {{1300, 80, 1835, 730}, 1100, 700, ScreenSpot{200, 80}},   // to the left
           {{100, 500, 635, 1000}, 1100, 700, ScreenSpot{635, 340}},  // moved up into the screen
           {{700, 50, 1235, 700}, 1100, 700, std::nullopt}}) {        // no room either side
    EXPECT_EQ(SpotBeside(c.main, c.width, c.height, screen), c.spot) << c.main.left;
  }
}

TEST(ResponseModel, TextsWithoutANegativeZeroAndWithTheBandStopsPassband) {
  EXPECT_EQ(Figure(-0.0001), "0.00");
  EXPECT_EQ(Figure(-0.004), "0.00");
  EXPECT_EQ(Figure(-0.006), "-0.01");
  EXPECT_EQ(Figure(INFINITY), "∞");
  EXPECT_EQ(FrequencyText(0), "直流");
  EXPECT_EQ(TerminationLabel(Termination::RI), "R-∞");
  const DesignRun bef =
      RunDesign({FilterForm::BEF, Characteristic::WW, Termination::RR}, {{Field::Ap, "1"},
                                                                         {Field::As, "30"},
                                                                         {Field::Fo, "10k"},
                                                                         {Field::Fb, "2k"},
                                                                         {Field::Ws, "4"},
                                                                         {Field::Z, "600"}});
  const ResponseModel model = ModelOf(bef);
  EXPECT_EQ(model.Check().midband_place, MidbandPlace::LowerPassband);
  EXPECT_LT(model.Check().midband_frequency, bef.state.fc1);
  EXPECT_EQ(MidbandName(model.Check().midband_place), "下側通過域の中域");
}

}  // namespace
}  // namespace quarnel
