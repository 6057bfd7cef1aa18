// Preferred values against the published tables of IEC 60063, and the
// rounding of values and circuits to them.
#include "filtertf/preferred_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel {
namespace {

// The tables as the standard prints them, one decade, as text.
const char* const kPublishedE24 =
    "1.0 1.1 1.2 1.3 1.5 1.6 1.8 2.0 2.2 2.4 2.7 3.0 3.3 3.6 3.9 4.3 4.7 5.1 5.6 6.2 6.8 7.5 8.2 "
    "9.1";
const char* const kPublishedE96 =
    "1.00 1.02 1.05 1.07 1.10 1.13 1.15 1.18 1.21 1.24 1.27 1.30 1.33 1.37 1.40 1.43 1.47 1.50 "
    "1.54 1.58 1.62 1.65 1.69 1.74 1.78 1.82 1.87 1.91 1.96 2.00 2.05 2.10 2.15 2.21 2.26 2.32 "
    "2.37 2.43 2.49 2.55 2.61 2.67 2.74 2.80 2.87 2.94 3.01 3.09 3.16 3.24 3.32 3.40 3.48 3.57 "
    "3.65 3.74 3.83 3.92 4.02 4.12 4.22 4.32 4.42 4.53 4.64 4.75 4.87 4.99 5.11 5.23 5.36 5.49 "
    "5.62 5.76 5.90 6.04 6.19 6.34 6.49 6.65 6.81 6.98 7.15 7.32 7.50 7.68 7.87 8.06 8.25 8.45 "
    "8.66 8.87 9.09 9.31 9.53 9.76";

std::vector<int> Digits(const char* published) {
  std::istringstream in(published);
  std::vector<int> out;
  std::string word;
  while (in >> word) {
    std::string digits;
    for (char c : word)
      if (c != '.') digits.push_back(c);
    out.push_back(std::stoi(digits));
  }
  return out;
}

std::vector<int> Table(PreferredSeries s) {
  const std::span<const int> t = SeriesTable(s);
  return {t.begin(), t.end()};
}

TEST(PreferredValues, TablesAreThePublishedOnes) {
  EXPECT_EQ(Table(PreferredSeries::E24), Digits(kPublishedE24));
  EXPECT_EQ(Table(PreferredSeries::E96), Digits(kPublishedE96));
  EXPECT_EQ(Table(PreferredSeries::E3), Digits("1.0 2.2 4.7"));
  EXPECT_EQ(Table(PreferredSeries::E6), Digits("1.0 1.5 2.2 3.3 4.7 6.8"));
  EXPECT_EQ(Table(PreferredSeries::E12), Digits("1.0 1.2 1.5 1.8 2.2 2.7 3.3 3.9 4.7 5.6 6.8 8.2"));
  // E48 is every second E96 value, E96 every second E192 value.
  const std::vector<int> e48 = Table(PreferredSeries::E48);
  const std::vector<int> e96 = Table(PreferredSeries::E96);
  const std::vector<int> e192 = Table(PreferredSeries::E192);
  ASSERT_EQ(e48.size(), 48u);
  ASSERT_EQ(e192.size(), 192u);
  for (std::size_t i = 0; i < e48.size(); ++i)
    EXPECT_EQ(e48[i], e96[2 * i]);
  for (std::size_t i = 0; i < e96.size(); ++i)
    EXPECT_EQ(e96[i], e192[2 * i]);
  // Some E192 values, among them 9.20 where 10^(185/192) gives 9.19.
  const struct {
    std::size_t index;
    int value;
  } e192_samples[] = {{0, 100},   {1, 101},   {3, 104},   {45, 172},  {83, 271}, {109, 370},
                      {133, 493}, {158, 665}, {185, 920}, {190, 976}, {191, 988}};
  for (const auto& s : e192_samples)
    EXPECT_EQ(e192[s.index], s.value) << s.index;
}

TEST(PreferredValues, EveryTableValueStaysInEveryDecade) {
  for (PreferredSeries s : kAllPreferredSeries) {
    const int digits = SeriesDigits(s);
    for (int m : SeriesTable(s)) {
      for (int exponent = -17; exponent <= 17; ++exponent) {
        // m with its leading digit at 10^exponent.
        const double v = m * std::pow(10.0, exponent - (digits - 1));
        const double r = RoundToPreferred(v, s);
        EXPECT_NEAR(r, v, v * 1e-15) << SeriesName(s) << " " << m << "e" << exponent;
      }
    }
  }
}

TEST(PreferredValues, RoundsToTheNearestInTheLogarithmicSense) {
  struct Case {
    PreferredSeries series;
    double value;
    double expected;
  };
  const Case cases[] = {
      // E24 keeps 2.7, 3.0, 3.3, 3.6, 3.9, 4.3, 4.7, 8.2.
      {PreferredSeries::E24, 2.84, 2.7},  // sqrt(2.7·3.0) = 2.846
      {PreferredSeries::E24, 2.85, 3.0},
      {PreferredSeries::E24, 3.1, 3.0},
      {PreferredSeries::E24, 4.49e-9, 4.3e-9},  // sqrt(4.3·4.7) = 4.4956
      {PreferredSeries::E24, 4.5e-9, 4.7e-9},
      {PreferredSeries::E24, 8.6e3, 8.2e3},
      // Across the decade: between 9.1 and 10 the mean is 9.539.
      {PreferredSeries::E24, 9.5, 9.1},
      {PreferredSeries::E24, 9.6, 10},
      {PreferredSeries::E24, 0.96e-12, 1e-12},
      {PreferredSeries::E3, 6.85, 4.7},  // sqrt(47) = 6.856
      {PreferredSeries::E3, 6.86e6, 10e6},
      {PreferredSeries::E3, 0.0031, 0.0022},  // sqrt(2.2·4.7) = 3.2156
      {PreferredSeries::E192, 9.195, 9.2},
      {PreferredSeries::E192, 9.85e-18, 9.88e-18},
      {PreferredSeries::E192, 9.95e17, 1e18},
      {PreferredSeries::E96, 1e-18, 1e-18},
      {PreferredSeries::E96, 1e18, 1e18},
      // 1.05 is the arithmetic midpoint of 1.0 and 1.1 but lies above their
      // geometric mean 1.0488.
      {PreferredSeries::E24, 1.05, 1.1},
      {PreferredSeries::E24, 1.048, 1.0},  // sqrt(1.1) = 1.0488
  };
  for (const Case& c : cases) {
    const double r = RoundToPreferred(c.value, c.series);
    EXPECT_NEAR(r, c.expected, c.expected * 1e-15) << SeriesName(c.series) << " " << c.value;
  }
}

TEST(PreferredValues, TheGeometricMeanGoesUp) {
  for (PreferredSeries s : kAllPreferredSeries) {
    const std::span<const int> t = SeriesTable(s);
    const double scale = SeriesDigits(s) == 2 ? 1e-10 : 1e-11;  // the decade 1e-9 F
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The neighbours as the series gives them.
      const double a = RoundToPreferred(t[i] * scale, s);
      const double b = RoundToPreferred(i + 1 < t.size() ? t[i + 1] * scale : t[0] * scale * 10, s);
      const double mid = std::sqrt(a * b);
      EXPECT_EQ(RoundToPreferred(mid, s), b) << SeriesName(s) << " " << a;
      EXPECT_EQ(RoundToPreferred(std::nextafter(mid, 0.0), s), a) << SeriesName(s) << " " << a;
    }
  }
}

TEST(PreferredValues, RefusesValuesOutsideTheDecades) {
  const double bad[] = {0,
                        -1e-9,
                        9e-19,
                        2e18,
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double v : bad)
    EXPECT_THROW(RoundToPreferred(v, PreferredSeries::E24), std::invalid_argument) << v;
}

TEST(PreferredValues, SeriesNames) {
  for (PreferredSeries s : kAllPreferredSeries)
    EXPECT_EQ(ParseSeries(SeriesName(s)), s);
  EXPECT_EQ(ParseSeries("e96"), PreferredSeries::E96);
  for (const char* bad : {"", "E", "E5", "E24x", "24", "E 24"})
    EXPECT_FALSE(ParseSeries(bad).has_value()) << bad;
}

TEST(PreferredValues, RoundsEveryPartOfACircuit) {
  LadderCircuit c;
  c.source_resistance = 50;
  c.load_resistance = 50;
  c.impedance = 50;
  c.arms = {{ArmPlacement::Series, ArmKind::Inductor, 1.234e-6, 0, 1},
            {ArmPlacement::Shunt, ArmKind::ParallelLC, 2.5e-3, 4.6e-9, 2},
            {ArmPlacement::Series, ArmKind::Capacitor, 0, 99e-12, 3}};
  const RoundedCircuit r = RoundCircuit(c, PreferredSeries::E12);
  ASSERT_EQ(r.parts.size(), 4u);
  EXPECT_EQ(r.parts[0].name, "L1");
  EXPECT_EQ(r.parts[1].name, "L2");
  EXPECT_EQ(r.parts[2].name, "C2");
  EXPECT_EQ(r.parts[3].name, "C3");
  EXPECT_DOUBLE_EQ(r.circuit.arms[0].inductance, 1.2e-6);
  EXPECT_DOUBLE_EQ(r.circuit.arms[1].inductance, 2.7e-3);  // sqrt(2.2·2.7) = 2.437
  EXPECT_DOUBLE_EQ(r.circuit.arms[1].capacitance, 4.7e-9);
  EXPECT_DOUBLE_EQ(r.circuit.arms[2].capacitance, 100e-12);
  EXPECT_DOUBLE_EQ(r.parts[0].exact, 1.234e-6);
  EXPECT_NEAR(r.parts[0].deviation_percent, 100 * (1.2 - 1.234) / 1.234, 1e-12);
  EXPECT_EQ(r.circuit.source_resistance, 50);
  EXPECT_EQ(r.circuit.arms[2].inductance, 0);  // a capacitor arm has no inductor to round
}

}  // namespace
}  // namespace quarnel
