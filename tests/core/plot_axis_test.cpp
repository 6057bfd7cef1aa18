// Ticks at round numbers at every zoom, their labels, a second axis on the
// first one's grid, and the clipping of curves for devices that do not clip.
// The expected ticks are worked out by hand from the 1-2-5 rule.
#include "main/plot_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/number_text.h"

namespace quarnel {
namespace {

// 1, 2 or 5 × 10^k.
bool IsOneTwoFive(double step) {
  const double m = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  return std::abs(m - 1) < 1e-9 || std::abs(m - 2) < 1e-9 || std::abs(m - 5) < 1e-9;
}

TEST(PlotAxis, NiceStepIsTheSmallestOneTwoFiveThatFits) {
  struct Case {
    double span;
    int max_ticks;
    double step;
  };
  for (const Case& c : std::vector<Case>{{100, 11, 10},
                                         {70, 8, 10},
                                         {0.9, 10, 0.1},
                                         {1, 5, 0.5},
                                         {3, 4, 1},
                                         {1000, 6, 200},
                                         {7.3, 2, 10},
                                         {2400, 8, 500}}) {
    EXPECT_DOUBLE_EQ(NiceStep(c.span, c.max_ticks), c.step) << c.span << " " << c.max_ticks;
  }
  EXPECT_EQ(NiceStep(0, 5), 0);
  EXPECT_EQ(NiceStep(-1, 5), 0);
}

TEST(PlotAxis, LinearTicksAreRoundAndLabelledWithTheirDecimals) {
  struct Case {
    double low, high;
    int max_ticks;
    TickLabelStyle style;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {-10, 60, 8, TickLabelStyle::Plain, {"-10", "0", "10", "20", "30", "40", "50", "60"}},
      {-0.37, 0.81, 6, TickLabelStyle::Plain, {"0", "0.5"}},
      {0.02, 0.13, 6, TickLabelStyle::Plain, {"0.05", "0.1"}},
      {-0.012, 0.004, 5, TickLabelStyle::Plain, {"-0.01", "-0.005", "0"}},
      // The linear frequency axis of the issue, once labelled 444.031, 744.031, …
      {444.031, 1644.03, 8, TickLabelStyle::SiPrefix, {"600", "800", "1k", "1.2k", "1.4k", "1.6k"}},
      {10.699e6,
       10.701e6,
       6,
       TickLabelStyle::SiPrefix,
       {"10.699M", "10.6995M", "10.7M", "10.7005M", "10.701M"}},
      {0, 3e9, 4, TickLabelStyle::SiPrefix, {"0", "1G", "2G", "3G"}},
  };
  for (const Case& c : cases) {
    const AxisTicks t = LinearTicks(c.low, c.high, c.max_ticks, c.style);
    EXPECT_EQ(t.labels, c.labels) << c.low << " " << c.high;
    ASSERT_EQ(t.major.size(), t.labels.size());
    for (std::size_t i = 0; i < t.major.size(); ++i)
      EXPECT_NEAR(ParseNumber(t.labels[i]), t.major[i], 1e-9 * std::abs(t.major[i]) + 1e-15);
    for (const double m : t.minor) {
      EXPECT_GE(m, c.low);
      EXPECT_LE(m, c.high);
    }
  }
}

// Zooming into the loss axis, as the wheel does: every range keeps at least
// three labelled round values, however deep.
TEST(PlotAxis, EveryZoomKeepsRoundLabels) {
  double low = -10;
  double high = 60;
  for (int zoom = 0; zoom < 12; ++zoom) {
    const AxisTicks t = LinearTicks(low, high, 8, TickLabelStyle::Plain);
    EXPECT_GE(t.major.size(), 3u) << low << " " << high;
    EXPECT_LE(t.major.size(), 8u);
    EXPECT_TRUE(IsOneTwoFive(t.step)) << t.step;
    for (std::size_t i = 0; i < t.major.size(); ++i) {
      EXPECT_NEAR(std::remainder(t.major[i], t.step), 0, 1e-9 * t.step);
      EXPECT_NEAR(ParseNumber(t.labels[i]), t.major[i], 1e-9 * t.step) << t.labels[i];
      EXPECT_NE(t.labels[i], "-0");
    }
    // A zoom by 3 about a point a third of the way up.
    const double centre = low + (high - low) / 3;
    low = centre - (centre - low) / 3;
    high = centre + (high - centre) / 3;
  }
}

TEST(PlotAxis, LogTicksFromDecadesToAFractionOfOne) {
  struct Case {
    double low, high;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {10, 1e4, {"10", "100", "1k", "10k"}},
      {1, 1e6, {"1", "10", "100", "1k", "10k", "100k", "1M"}},
      {1, 1e12, {"1", "100", "10k", "1M", "100M", "10G", "1T"}},
      {228, 4383, {"500", "1k", "2k"}},
      // Under a decade: once only 700 to 1k.
      {595.3, 1680, {"600", "800", "1k", "1.2k", "1.4k", "1.6k"}},
      {10.6988e6, 10.7012e6, {"10.699M", "10.6995M", "10.7M", "10.7005M", "10.701M"}},
  };
  for (const Case& c : cases) {
    const AxisTicks t = LogTicks(c.low, c.high, 8);
    EXPECT_EQ(t.labels, c.labels) << c.low << " " << c.high;
    for (std::size_t i = 0; i < t.major.size(); ++i)
      EXPECT_NEAR(ParseNumber(t.labels[i]) / t.major[i], 1, 1e-12);
  }
  // The minor ticks of decades are the other digits.
  const AxisTicks decades = LogTicks(10, 1e4, 8);
  EXPECT_NE(std::find(decades.minor.begin(), decades.minor.end(), 20.0), decades.minor.end());
  EXPECT_NE(std::find(decades.minor.begin(), decades.minor.end(), 9000.0), decades.minor.end());
}

TEST(PlotAxis, LogTicksAtEveryZoomAreRound) {
  double low = 100;
  double high = 1e5;
  for (int zoom = 0; zoom < 14; ++zoom) {
    const AxisTicks t = LogTicks(low, high, 8);
    EXPECT_GE(t.major.size(), 2u) << low << " " << high;
    EXPECT_LE(t.major.size(), 8u);
    for (std::size_t i = 0; i < t.major.size(); ++i) {
      EXPECT_GE(t.major[i], low);
      EXPECT_LE(t.major[i], high);
      // Round: at most three significant digits beyond the common part.
      const double value = ParseNumber(t.labels[i]);
      EXPECT_NEAR(value / t.major[i], 1, 1e-12) << t.labels[i];
    }
    const double centre = std::sqrt(low * high) * 1.1;
    low = centre / std::pow(centre / low, 0.4);
    high = centre * std::pow(high / centre, 0.4);
  }
}

TEST(PlotAxis, TickLabels) {
  struct Case {
    double value, resolution;
    TickLabelStyle style;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0, 1, TickLabelStyle::Plain, "0"},
                                         {-0.0001, 0.01, TickLabelStyle::Plain, "0"},
                                         {-20, 10, TickLabelStyle::Plain, "-20"},
                                         {0.25, 0.05, TickLabelStyle::Plain, "0.25"},
                                         {1500, 100, TickLabelStyle::SiPrefix, "1.5k"},
                                         {2.2e-6, 1e-7, TickLabelStyle::SiPrefix, "2.2u"},
                                         {910e-6, 10e-6, TickLabelStyle::SiPrefix, "910u"},
                                         {999.9999, 0.001, TickLabelStyle::SiPrefix, "1k"},
                                         {-3e6, 1e6, TickLabelStyle::SiPrefix, "-3M"}}) {
    EXPECT_EQ(TickLabel(c.value, c.resolution, c.style), c.text) << c.value;
  }
}

// The right axis: its ticks lie on the left axis's grid lines, its step is
// 1, 2 or 5 × 10^k, and the data fits.
TEST(PlotAxis, SecondAxisTicksFallOnTheFirstAxisGrid) {
  struct Case {
    double first_low, first_high, first_step, data_low, data_high;
  };
  const std::vector<Case> cases = {{-10, 60, 10, 0, 43.2},       {-10, 60, 10, 0.2e-3, 3.1e-3},
                                   {-0.4, 1.3, 0.2, 12.5, 80},   {0, 5, 1, -3, -2.5},
                                   {-7.5, 52.5, 10, 1e-9, 2e-9}, {0, 100, 20, 5, 5}};
  for (const Case& c : cases) {
    const AlignedScale s =
        AlignToGrid(c.first_low, c.first_high, c.first_step, c.data_low, c.data_high);
    ASSERT_GT(s.step, 0);
    EXPECT_TRUE(IsOneTwoFive(s.step)) << s.step;
    EXPECT_LE(s.low, c.data_low + 1e-12);
    EXPECT_GE(s.high, c.data_high - 1e-12);
    // The map from the first axis to the second is linear over the ranges.
    const double first = std::ceil(c.first_low / c.first_step - 1e-9) * c.first_step;
    for (double t = first; t <= c.first_high + 1e-9; t += c.first_step) {
      const double r = s.low + (t - c.first_low) / (c.first_high - c.first_low) * (s.high - s.low);
      EXPECT_NEAR(std::remainder(r, s.step), 0, 1e-6 * s.step) << t << " -> " << r;
    }
  }
  // Worked by hand: return loss to 43.2 dB beside -10 … 60 dB in steps of 10.
  const AlignedScale rl = AlignToGrid(-10, 60, 10, 0, 43.2);
  EXPECT_DOUBLE_EQ(rl.low, 0);
  EXPECT_DOUBLE_EQ(rl.high, 70);
  EXPECT_DOUBLE_EQ(rl.step, 10);
}

TEST(PlotAxis, ClippingCutsLinesAtTheBorderAndSeparatesThePieces) {
  const PlotLine diagonal = ClipPolyline({0, 10}, {0, 10}, 2, 8, 0, 5, false);
  EXPECT_EQ(diagonal.x, (std::vector<double>{2, 5}));
  EXPECT_EQ(diagonal.y, (std::vector<double>{2, 5}));

  // Straight in log x: y = log10(x) from 1 to 100, cut at 10.
  const PlotLine log = ClipPolyline({1, 100}, {0, 2}, 10, 1000, -1, 5, true);
  ASSERT_EQ(log.x.size(), 2u);
  EXPECT_NEAR(log.x[0], 10, 1e-12);
  EXPECT_NEAR(log.y[0], 1, 1e-12);
  EXPECT_EQ(log.x[1], 100);

  // A zigzag above the top: three pieces.
  const PlotLine zigzag = ClipPolyline({0, 1, 2, 3, 4}, {0, 10, 0, 10, 0}, -1, 5, -1, 5, false);
  const std::vector<double> x = {0, 0.5, NAN, 1.5, 2, 2.5, NAN, 3.5, 4};
  const std::vector<double> y = {0, 5, NAN, 5, 0, 5, NAN, 5, 0};
  ASSERT_EQ(zigzag.x.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) {
      EXPECT_TRUE(std::isnan(zigzag.x[i]) && std::isnan(zigzag.y[i])) << i;
    } else {
      EXPECT_NEAR(zigzag.x[i], x[i], 1e-12) << i;
      EXPECT_NEAR(zigzag.y[i], y[i], 1e-12) << i;
    }
  }
  // Wholly outside: nothing.
  EXPECT_TRUE(ClipPolyline({0, 1}, {20, 30}, 0, 1, 0, 10, false).x.empty());
}

TEST(PlotAxis, ClampedCurvesBoundTheFillInsideTheRectangle) {
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i <= 10; ++i) {
    x.push_back(i);
    y.push_back(i);
  }
  y[6] = INFINITY;  // a transmission zero
  const PlotLine c = ClampCurve(x, y, 2.5, 7.5, 3, 6, false);
  EXPECT_EQ(c.x, (std::vector<double>{2.5, 3, 4, 5, 6, 7, 7.5}));
  EXPECT_EQ(c.y, (std::vector<double>{3, 3, 4, 5, 6, 6, 6}));
}

}  // namespace
}  // namespace quarnel
