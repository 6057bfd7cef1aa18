// The data behind the response window: range, grid, curves, mask and the
// texts of the band-edge check.
#include "filtertf/response_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "design_run.h"

namespace quarnel {
namespace {

using test_support::DesignRun;
using test_support::RunDesign;

DesignRun OverviewBpf() {
  return RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                   test_support::OverviewBandFields());
}

DesignRun Bef() {
  return RunDesign({FilterForm::BEF, Characteristic::WW, Termination::RR}, {{Field::Ap, "1"},
                                                                            {Field::As, "30"},
                                                                            {Field::Fo, "10k"},
                                                                            {Field::Fb, "2k"},
                                                                            {Field::Ws, "4"},
                                                                            {Field::Z, "600"}});
}

DesignRun Lpf(const char* as) {
  return RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.1"},
                                                                            {Field::As, as},
                                                                            {Field::Fc, "1k"},
                                                                            {Field::Ws, "1.2"},
                                                                            {Field::Z, "50"}});
}

TEST(ResponsePlot, DefaultRangeShowsEveryBandEdgeWithAMargin) {
  const DesignRun run = OverviewBpf();
  ASSERT_TRUE(run.outcome.listed);
  const PlotRange log = DefaultPlotRange(run.state, true);
  const double ratio = run.state.fs2 / run.state.fs1;  // 1.8
  EXPECT_DOUBLE_EQ(log.start, run.state.fs1 / (ratio * ratio));
  EXPECT_DOUBLE_EQ(log.stop, run.state.fs2 * (ratio * ratio));
  const DesignRun bef = Bef();  // fc2/fc1 = 1.22: the square of the ratio, 1.49
  const double bef_ratio = bef.state.fc2 / bef.state.fc1;
  EXPECT_DOUBLE_EQ(DefaultPlotRange(bef.state, true).start,
                   bef.state.fc1 / (bef_ratio * bef_ratio));
  // A narrow band (10.7 MHz, 200 Hz) gets a few band widths around its
  // stopband edges, not a factor of the frequency that shrinks it to a line.
  const DesignRun narrow =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.5"},
                                                                         {Field::As, "40"},
                                                                         {Field::Fo, "10.7M"},
                                                                         {Field::Fb, "200"},
                                                                         {Field::Ws, "3"},
                                                                         {Field::Z, "50"}});
  ASSERT_TRUE(narrow.outcome.listed);
  const PlotRange narrow_range = DefaultPlotRange(narrow.state, true);
  const double stop_width = narrow.state.fs2 - narrow.state.fs1;
  EXPECT_LT(narrow_range.start, narrow.state.fs1 - stop_width);
  EXPECT_GT(narrow_range.stop, narrow.state.fs2 + stop_width);
  EXPECT_LT(narrow_range.stop - narrow_range.start, 8 * stop_width);
  const DesignRun lpf = Lpf("40");
  EXPECT_DOUBLE_EQ(DefaultPlotRange(lpf.state, true).start, lpf.state.fc / 5);
  EXPECT_DOUBLE_EQ(DefaultPlotRange(lpf.state, true).stop, lpf.state.fs * 5);
  const PlotRange lin = DefaultPlotRange(run.state, false);
  EXPECT_FALSE(lin.logarithmic);
  EXPECT_GE(lin.start, 0);
  EXPECT_LT(lin.start, run.state.fs1);
  EXPECT_GT(lin.stop, run.state.fs2);
}

TEST(ResponsePlot, GridIsSortedAndClosesInOnTheBandEdgesAndZeros) {
  const DesignRun run = Bef();
  ASSERT_TRUE(run.circuit);
  const PlotRange range = DefaultPlotRange(run.state, true);
  const ResponseData data = ComputeResponse(*run.circuit, run.state, range, 200);
  ASSERT_GE(data.points.size(), 200u);
  EXPECT_DOUBLE_EQ(data.points.front().frequency, range.start);
  EXPECT_DOUBLE_EQ(data.points.back().frequency, range.stop);
  EXPECT_TRUE(
      std::is_sorted(data.points.begin(), data.points.end(),
                     [](const auto& a, const auto& b) { return a.frequency < b.frequency; }));
  // A BEF ladder has its transmission zero at fo: the grid hits it, and the
  // deepest point of the curve is the zero itself, not a point beside it.
  const std::vector<double> critical = CriticalFrequencies(*run.circuit, run.state);
  for (const double f : critical) {
    const auto hit = std::find_if(data.points.begin(), data.points.end(),
                                  [f](const AnalysisPoint& p) { return p.frequency == f; });
    EXPECT_NE(hit, data.points.end()) << f;
  }
  const PlotSeries loss = LossSeries(data, 500);
  EXPECT_EQ(*std::max_element(loss.y.begin(), loss.y.end()), 500);
}

TEST(ResponsePlot, RefinementSplitsSteepIntervalsWithinItsBudget) {
  const DesignRun run = Lpf("80");
  ASSERT_TRUE(run.circuit);
  const PlotRange range = DefaultPlotRange(run.state, true);
  const int points = 100;
  const ResponseData data = ComputeResponse(*run.circuit, run.state, range, points);
  const std::size_t clusters = 2 * (2 * 12 + 1);
  EXPECT_LE(data.points.size(), 4u * points + clusters);
  EXPECT_GT(data.points.size(), static_cast<std::size_t>(points) + clusters);
}

TEST(ResponsePlot, CurvesCarryTheAnalysisValuesAtTheirFrequencies) {
  const DesignRun run = OverviewBpf();
  ASSERT_TRUE(run.circuit);
  const ResponseData data =
      ComputeResponse(*run.circuit, run.state, DefaultPlotRange(run.state, true), 300);
  const PlotSeries loss = LossSeries(data, 1e9);
  const PlotSeries rl = ReturnLossSeries(data, 1e9);
  const PlotSeries gd = GroupDelaySeries(data);
  ASSERT_EQ(loss.x.size(), data.points.size());
  for (std::size_t i = 0; i < loss.x.size(); i += 37) {
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, loss.x[i]);
    EXPECT_EQ(loss.y[i], p.loss_db) << loss.x[i];
  }
  ASSERT_FALSE(rl.x.empty());
  EXPECT_EQ(rl.y[5], AnalyzeLadder(*run.circuit, rl.x[5]).return_loss_db);
  ASSERT_FALSE(gd.x.empty());
  EXPECT_EQ(gd.y[9], AnalyzeLadder(*run.circuit, gd.x[9]).group_delay_s);
}

TEST(ResponsePlot, SeriesValueInterpolatesInsideAndRefusesOutside) {
  const PlotSeries s{{10, 100, 1000}, {0, 10, 30}};
  struct Case {
    double f;
    bool log;
    bool found;
    double value;
  };
  for (const Case& c : {Case{10, true, true, 0}, Case{1000, true, true, 30},
                        Case{std::sqrt(10.0 * 100), true, true, 5}, Case{55, false, true, 5},
                        Case{5, true, false, 0}, Case{2000, false, false, 0}}) {
    double v = -1;
    EXPECT_EQ(SeriesValueAt(s, c.f, c.log, v), c.found) << c.f;
    if (c.found) {
      EXPECT_NEAR(v, c.value, 1e-12) << c.f;
    }
  }
  double v = 0;
  EXPECT_FALSE(SeriesValueAt(PlotSeries{}, 1, true, v));
}

TEST(ResponsePlot, MaskCornersAreTheBandEdgesAndTheLimitsAboveThePassbandMaximum) {
  struct Case {
    DesignRun run;
    std::vector<std::pair<double, double>> passband;  // f_low, f_high
    std::vector<std::pair<double, double>> stopband;
  };
  const DesignRun bpf = OverviewBpf();
  const DesignRun bef = Bef();
  const DesignRun lpf = Lpf("40");
  const PlotRange r_bpf = DefaultPlotRange(bpf.state, true);
  const PlotRange r_bef = DefaultPlotRange(bef.state, true);
  const PlotRange r_lpf = DefaultPlotRange(lpf.state, true);
  const Case cases[] = {
      {bpf,
       {{bpf.state.fc1, bpf.state.fc2}},
       {{r_bpf.start, bpf.state.fs1}, {bpf.state.fs2, r_bpf.stop}}},
      {bef,
       {{r_bef.start, bef.state.fc1}, {bef.state.fc2, r_bef.stop}},
       {{bef.state.fs1, bef.state.fs2}}},
      {lpf, {{r_lpf.start, lpf.state.fc}}, {{lpf.state.fs, r_lpf.stop}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.run.circuit);
    const PassbandMaximum max = FindPassbandMaximum(*c.run.circuit, c.run.state);
    ASSERT_TRUE(max.found);
    const std::vector<MaskRegion> mask =
        SpecificationMask(c.run.state, max, DefaultPlotRange(c.run.state, true));
    std::vector<std::pair<double, double>> pass, stop;
    for (const MaskRegion& m : mask) {
      (m.passband ? pass : stop).push_back({m.f_low, m.f_high});
      EXPECT_DOUBLE_EQ(m.limit_db, max.loss_db + (m.passband ? c.run.state.ap : c.run.state.as));
    }
    EXPECT_EQ(pass, c.passband);
    EXPECT_EQ(stop, c.stopband);
  }
}

TEST(ResponsePlot, LossTextMarksAZero) {
  AnalysisPoint zero;
  zero.transmission_zero = true;
  EXPECT_EQ(LossText(zero), "∞");
  AnalysisPoint p;
  p.loss_db = 3.0103;
  EXPECT_EQ(LossText(p), "3.01");
}

}  // namespace
}  // namespace quarnel
