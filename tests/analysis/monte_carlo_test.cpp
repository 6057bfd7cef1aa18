// Monte Carlo of part tolerances: repeatability, the degenerate cases, the
// yield and its interval, and the exact percentiles.
#include "filtertf/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/real_filter.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

using test_support::RunDesign;

const std::map<Field, std::string> kLow = {
    {Field::Ap, "0.5"}, {Field::As, "40"}, {Field::Ws, "2"}, {Field::Fc, "1k"}, {Field::Z, "50"}};
const std::map<Field, std::string> kBand = {{Field::Ap, "0.5"}, {Field::As, "40"},
                                            {Field::Ws, "3"},   {Field::Fo, "1k"},
                                            {Field::Fb, "200"}, {Field::Z, "75"}};

RealFilterOptions Tolerances(double tol_l, double tol_c, std::int64_t trials) {
  RealFilterOptions o;
  o.tol_inductor = tol_l;
  o.tol_capacitor = tol_c;
  o.trials = trials;
  o.seed = 7;
  return o;
}

// One arm between two 50 Ω resistors, checked as a low-pass filter with
// its passband edge at 1 MHz and As 0 at 10 MHz: its loss rises with the
// part's value (series L, shunt C), so it passes iff the passband loss at
// 1 MHz is at most Ap.
struct OneArm {
  LadderCircuit circuit;
  DesignState state;
};
OneArm OneArmFilter(ArmPlacement placement, ArmKind kind, double value, double ap) {
  OneArm a;
  a.circuit.source_resistance = 50;
  a.circuit.load_resistance = 50;
  a.circuit.impedance = 50;
  a.circuit.arms = {{placement, kind, kind == ArmKind::Inductor ? value : 0,
                     kind == ArmKind::Capacitor ? value : 0, 1}};
  a.state.filter_form = FilterForm::LPF;
  a.state.fc = 1e6;
  a.state.fs = 10e6;
  a.state.ap = ap;
  a.state.as = 0;
  return a;
}

void ExpectSameResult(const MonteCarloResult& a, const MonteCarloResult& b) {
  EXPECT_EQ(a.trials, b.trials);
  EXPECT_EQ(a.passed, b.passed);
  EXPECT_EQ(a.yield, b.yield);
  ASSERT_EQ(a.sweep.size(), b.sweep.size());
  for (std::size_t i = 0; i < a.sweep.size(); ++i) {
    EXPECT_EQ(a.sweep[i].min, b.sweep[i].min) << i;
    EXPECT_EQ(a.sweep[i].p5, b.sweep[i].p5) << i;
    EXPECT_EQ(a.sweep[i].p50, b.sweep[i].p50) << i;
    EXPECT_EQ(a.sweep[i].p95, b.sweep[i].p95) << i;
    EXPECT_EQ(a.sweep[i].max, b.sweep[i].max) << i;
  }
}

TEST(MonteCarlo, TheSeedRepeatsARunWhateverTheThreads) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR}, kBand);
  ASSERT_TRUE(run.circuit.has_value());
  RealFilterOptions o = Tolerances(0.05, 0.02, 3000);
  o.q_inductor = 150;
  const std::vector<double> f = SweepFrequencies(500, 2000, 41, true);
  for (ToleranceDistribution d : {ToleranceDistribution::Uniform, ToleranceDistribution::Normal}) {
    SCOPED_TRACE(DistributionName(d));
    o.distribution = d;
    MonteCarloControl one;
    one.threads = 1;
    MonteCarloControl two;
    two.threads = 2;
    const MonteCarloResult a = RunMonteCarlo(*run.circuit, run.state, o, f, one);
    const MonteCarloResult b = RunMonteCarlo(*run.circuit, run.state, o, f, two);
    const MonteCarloResult c = RunMonteCarlo(*run.circuit, run.state, o, f, one);
    EXPECT_EQ(a.trials, 3000);
    EXPECT_GT(a.passed, 0);
    EXPECT_LT(a.passed, 3000);  // the tolerances matter for this design
    ExpectSameResult(a, b);
    ExpectSameResult(a, c);
    RealFilterOptions other = o;
    other.seed = 8;
    const MonteCarloResult d2 = RunMonteCarlo(*run.circuit, run.state, other, f, two);
    EXPECT_NE(a.sweep[20].p50, d2.sweep[20].p50);
    for (const LossSpread& s : a.sweep) {
      EXPECT_LE(s.min, s.p5);
      EXPECT_LE(s.p5, s.p50);
      EXPECT_LE(s.p50, s.p95);
      EXPECT_LE(s.p95, s.max);
    }
  }
}

// The Monte Carlo check of one circuit agrees with CheckSpecification, so
// tolerance 0 gives the nominal pass or fail in every trial. The designs
// as synthesized meet Ap and As by construction; the others fail by far,
// as a chain of ABCD matrices of the rounded parts (numpy, once) found,
// loss above the passband minimum: E24 with Q 100 2.01 dB at fc; E12 with
// Q 80 2.99 dB at fc1 and 38.24 dB at fs2; E3 21.56 dB at fc1. As + 30 asks
// 70 dB of a 5th-order ladder that gives 10·log10(1 + ε²·cosh²(5·acosh 2))
// = 42.04 dB at fs.
TEST(MonteCarlo, ZeroToleranceGivesTheNominalCheckInEveryTrial) {
  struct Case {
    const char* name;
    Selections selections;
    const std::map<Field, std::string>* fields;
    double q;
    std::optional<PreferredSeries> series;
    double as_raise;  // dB added to As after the design: makes a nominal fail
    bool passes;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"LPF W-W R-R",
       {FilterForm::LPF, Characteristic::WW, Termination::RR},
       &kLow,
       inf,
       {},
       0,
       true},
      {"LPF T-W R-R E24 Q100",
       {FilterForm::LPF, Characteristic::TW, Termination::RR},
       &kLow,
       100,
       PreferredSeries::E24,
       0,
       false},
      {"HPF T-W 0-R",
       {FilterForm::HPF, Characteristic::TW, Termination::ZeroR},
       &kLow,
       inf,
       {},
       0,
       true},
      {"BPF T-W R-R E12 Q80",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       &kBand,
       80,
       PreferredSeries::E12,
       0,
       false},
      {"BEF W-W R-inf",
       {FilterForm::BEF, Characteristic::WW, Termination::RI},
       &kBand,
       inf,
       {},
       0,
       true},
      {"LPF T-W R-R As+30",
       {FilterForm::LPF, Characteristic::TW, Termination::RR},
       &kLow,
       inf,
       {},
       30,
       false},
      {"BPF T-W R-R E3",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       &kBand,
       inf,
       PreferredSeries::E3,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::DesignRun run = RunDesign(c.selections, *c.fields);
    ASSERT_TRUE(run.circuit.has_value());
    run.state.as += c.as_raise;
    RealFilterOptions o = Tolerances(0, 0, 300);
    o.series = c.series;
    o.q_inductor = c.q;
    o.q_capacitor = c.q;
    const RealCircuit real = MakeRealCircuit(*run.circuit, o);
    EXPECT_EQ(CheckSpecification(real.circuit, run.state).all_pass, c.passes);
    EXPECT_EQ(MonteCarloCheckPasses(real.circuit, run.state), c.passes);
    const std::vector<double> f = {200, 900, 1000, 1100, 3000};
    const MonteCarloResult r = RunMonteCarlo(real.circuit, run.state, o, f);
    EXPECT_EQ(r.passed, c.passes ? 300 : 0);
    for (const LossSpread& s : r.sweep) {
      const double loss = LadderLossDb(real.circuit, s.frequency);
      EXPECT_EQ(s.min, loss);
      EXPECT_EQ(s.max, loss);
      EXPECT_EQ(s.p50, loss);  // every trial has the nominal loss
    }
  }
}

TEST(MonteCarlo, YieldFollowsTheMargin) {
  test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, kLow);
  ASSERT_TRUE(run.circuit.has_value());
  const RealFilterOptions o = Tolerances(0.02, 0.02, 2000);
  // A margin far beyond what 2 % parts move: Ap 3 dB and As 10 dB for a
  // ladder made for 0.5 dB and 40 dB.
  DesignState relaxed = run.state;
  relaxed.ap = 3;
  relaxed.as = 10;
  const MonteCarloResult all = RunMonteCarlo(*run.circuit, relaxed, o, {});
  EXPECT_EQ(all.passed, 2000);
  EXPECT_EQ(all.yield, 1.0);
  EXPECT_EQ(all.yield_high, 1.0);
  EXPECT_GT(all.yield_low, 0.997);
  // Far short of the specification: As 30 dB above what the ladder gives.
  DesignState strict = run.state;
  strict.as += 30;
  const MonteCarloResult none = RunMonteCarlo(*run.circuit, strict, o, {});
  EXPECT_EQ(none.passed, 0);
  EXPECT_EQ(none.yield, 0.0);
  EXPECT_EQ(none.yield_low, 0.0);
  EXPECT_LT(none.yield_high, 0.003);

  // Between the two: one series inductor L0 passes iff its drawn L is at
  // most L*, where 10·log10(1 + (ω·L*/(2·50 Ω))²) = Ap at 1 MHz. With
  // L = L0·(1 + tol·x), the yield is P(x ≤ (L*/L0 − 1)/tol): for x uniform
  // on [−1, 1] that is (L*/L0 − (1 − tol))/(2·tol); for x = z/3 with z
  // normal cut at ±3, (Φ(z*) − Φ(−3))/(Φ(3) − Φ(−3)).
  const double ap = 1;
  const double tol = 0.1;
  const double l_star = 2 * 50 / (kTwoPi * 1e6) * std::sqrt(std::pow(10, ap / 10) - 1);
  const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
  const struct {
    ToleranceDistribution distribution;
    double ratio;  // L*/L0
  } margins[] = {{ToleranceDistribution::Uniform, 0.96},
                 {ToleranceDistribution::Uniform, 1.05},
                 {ToleranceDistribution::Normal, 0.96},
                 {ToleranceDistribution::Normal, 1.05}};
  for (const auto& m : margins) {
    SCOPED_TRACE(std::string(DistributionName(m.distribution)) + " L*/L0 " +
                 std::to_string(m.ratio));
    const double expected = m.distribution == ToleranceDistribution::Uniform
                                ? (m.ratio - (1 - tol)) / (2 * tol)
                                : (phi(3 * (m.ratio - 1) / tol) - phi(-3)) / (phi(3) - phi(-3));
    const OneArm one = OneArmFilter(ArmPlacement::Series, ArmKind::Inductor, l_star / m.ratio, ap);
    RealFilterOptions mo = Tolerances(tol, 0, 4000);
    mo.distribution = m.distribution;
    const MonteCarloResult r = RunMonteCarlo(one.circuit, one.state, mo, {});
    EXPECT_EQ(r.trials, 4000);
    EXPECT_GE(expected, r.yield_low) << r.yield;
    EXPECT_LE(expected, r.yield_high) << r.yield;
  }
}

TEST(MonteCarlo, WilsonIntervalMatchesPublishedValues) {
  struct Case {
    std::int64_t passed;
    std::int64_t trials;
    double low;
    double high;
  };
  // 95 % Wilson score intervals as tabulated (four decimals).
  const Case cases[] = {{0, 100, 0.0, 0.0370},
                        {100, 100, 0.9630, 1.0},
                        {50, 100, 0.4038, 0.5962},
                        {81, 263, 0.2553, 0.3662},
                        {1, 10, 0.0179, 0.4042}};
  for (const Case& c : cases) {
    const Interval i = WilsonInterval(c.passed, c.trials);
    EXPECT_NEAR(i.low, c.low, 6e-5) << c.passed << "/" << c.trials;
    EXPECT_NEAR(i.high, c.high, 6e-5) << c.passed << "/" << c.trials;
  }
}

// The exact nearest-rank quantile of a sample.
double ExactQuantile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double x = p * static_cast<double>(v.size());
  std::size_t rank = static_cast<std::size_t>(std::ceil(x - x * 1e-12));
  rank = std::clamp<std::size_t>(rank, 1, v.size());
  return v[rank - 1];
}

// The selection finds the exact nearest ranks over spreads that take it
// through one, two or more rounds of buckets, with ties and both signs.
TEST(NearestRankQuantiles, EqualTheRanksOfTheSortedValues) {
  std::mt19937_64 random(12345);
  struct Range {
    double low;
    double high;
    int distinct;  // values drawn from this many; 0: continuous
  };
  const Range ranges[] = {{-3, 5, 0},    {0.01, 0.2, 0}, {9.9, 10.1, 0},     {20, 80, 0},
                          {300, 900, 0}, {-50, -12, 0},  {1e-300, 1e300, 0}, {-1e30, 1e-30, 0},
                          {0, 1, 7},     {2, 2, 1}};
  const double ps[] = {1e-5, 0.001, 0.05, 0.5, 0.95, 0.999, 1.0};
  for (const Range& r : ranges) {
    SCOPED_TRACE(std::to_string(r.low) + " to " + std::to_string(r.high));
    std::vector<double> values(100000);
    for (double& v : values) {
      const double u = std::uniform_real_distribution<double>(0, 1)(random);
      if (r.distinct > 0) {
        v = r.low + (r.high - r.low) * std::floor(u * r.distinct) / r.distinct;
      } else if (r.low > 0 && r.high / r.low > 1e6) {
        v = r.low * std::pow(r.high / r.low, u);  // spread over many octaves
      } else {
        v = r.low + (r.high - r.low) * u;
      }
    }
    const std::vector<double> q = NearestRankQuantiles(values, ps);
    for (std::size_t j = 0; j < std::size(ps); ++j)
      EXPECT_EQ(q[j], ExactQuantile(values, ps[j])) << ps[j];
    const std::vector<double> few(values.begin(), values.begin() + 37);
    EXPECT_EQ(NearestRankQuantiles(few, std::vector<double>{0.5})[0], ExactQuantile(few, 0.5));
  }
}

TEST(NearestRankQuantiles, TransmissionZerosRankLast) {
  std::vector<double> v;
  for (int i = 0; i < 90; ++i)
    v.push_back(1.0 + i * 0.01);
  for (int i = 0; i < 10; ++i)
    v.push_back(std::numeric_limits<double>::infinity());
  std::shuffle(v.begin(), v.end(), std::mt19937_64(3));
  const std::vector<double> q = NearestRankQuantiles(v, std::vector<double>{0.5, 0.9, 0.91, 1.0});
  EXPECT_EQ(q[0], 1.0 + 49 * 0.01);
  EXPECT_EQ(q[1], 1.0 + 89 * 0.01);
  EXPECT_TRUE(std::isinf(q[2]));
  EXPECT_TRUE(std::isinf(q[3]));
  v.push_back(std::numeric_limits<double>::quiet_NaN());
  EXPECT_THROW(NearestRankQuantiles(v, std::vector<double>{0.5}), std::invalid_argument);
  EXPECT_THROW(NearestRankQuantiles({}, std::vector<double>{0.5}), std::logic_error);
}

// Φ⁻¹ by bisection.
double NormalQuantile(double p) {
  double lo = -10;
  double hi = 10;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// One series inductor, or one shunt capacitor, between two resistors: the
// loss rises with the part's value, so the percentiles of the loss are the
// loss at the percentiles of the part. The estimates must lie within four
// standard errors of the sample quantile. The other kind of part has a
// tolerance three times as wide, which the drawn part must not take.
TEST(MonteCarlo, PercentilesOfAKnownDistribution) {
  const double f = 1e6;
  const double tol = 0.1;
  const std::int64_t n = 40000;
  const struct {
    const char* name;
    ArmPlacement placement;
    ArmKind kind;
    double value;  // about 1.5 dB at 1 MHz
    double tol_l;
    double tol_c;
  } parts[] = {{"series L", ArmPlacement::Series, ArmKind::Inductor, 10e-6, tol, 3 * tol},
               {"shunt C", ArmPlacement::Shunt, ArmKind::Capacitor, 4e-9, 3 * tol, tol}};
  for (const auto& part : parts)
    for (ToleranceDistribution d :
         {ToleranceDistribution::Uniform, ToleranceDistribution::Normal}) {
      SCOPED_TRACE(std::string(part.name) + " " + DistributionName(d));
      const OneArm one = OneArmFilter(part.placement, part.kind, part.value, 3);
      auto loss_at = [&](double factor) {
        LadderCircuit x = one.circuit;
        (part.kind == ArmKind::Inductor ? x.arms[0].inductance : x.arms[0].capacitance) *= factor;
        return LadderLossDb(x, f);
      };
      RealFilterOptions o = Tolerances(part.tol_l, part.tol_c, n);
      o.distribution = d;
      const MonteCarloResult r = RunMonteCarlo(one.circuit, one.state, o, std::vector<double>{f});
      ASSERT_EQ(r.sweep.size(), 1u);
      // The factor at probability p.
      auto factor = [&](double p) {
        p = std::clamp(p, 0.0, 1.0);
        if (d == ToleranceDistribution::Uniform) return 1 + tol * (2 * p - 1);
        const double tail = 0.5 * std::erfc(3 / std::sqrt(2.0));  // cut at ±3σ
        return 1 + tol / 3 * NormalQuantile(tail + p * (1 - 2 * tail));
      };
      const struct {
        double p;
        double estimate;
      } points[] = {{0.05, r.sweep[0].p5}, {0.5, r.sweep[0].p50}, {0.95, r.sweep[0].p95}};
      for (const auto& q : points) {
        const double se = std::sqrt(q.p * (1 - q.p) / static_cast<double>(n));
        EXPECT_GE(q.estimate, loss_at(factor(q.p - 4 * se)) - 1e-9) << q.p;
        EXPECT_LE(q.estimate, loss_at(factor(q.p + 4 * se)) + 1e-9) << q.p;
      }
      EXPECT_GE(r.sweep[0].min, loss_at(1 - tol) - 1e-12);
      EXPECT_LE(r.sweep[0].max, loss_at(1 + tol) + 1e-12);
    }
}

TEST(MonteCarlo, ProgressCanCancel) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, kLow);
  ASSERT_TRUE(run.circuit.has_value());
  MonteCarloControl control;
  control.threads = 1;
  std::int64_t calls = 0;
  control.progress = [&](std::int64_t done, std::int64_t total) {
    EXPECT_EQ(total, 100000);
    EXPECT_GT(done, 0);
    ++calls;
    return false;
  };
  const MonteCarloResult r =
      RunMonteCarlo(*run.circuit, run.state, Tolerances(0.05, 0.05, 100000), {}, control);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(r.cancelled);
  EXPECT_LT(r.trials, 100000);
}

TEST(RealFilterOptions, RefusesBadValues) {
  EXPECT_FALSE(RealFilterOptionsError(RealFilterOptions{}).has_value());
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    RealFilterOptions options;
    const char* message;
  };
  auto with = [](auto change) {
    RealFilterOptions o;
    change(o);
    return o;
  };
  const Case cases[] = {
      {with([](RealFilterOptions& o) { o.q_inductor = 0; }),
       "the inductor Q must be above 0, got 0"},
      {with([](RealFilterOptions& o) { o.q_capacitor = -5; }),
       "the capacitor Q must be above 0, got -5"},
      {with([&](RealFilterOptions& o) { o.q_inductor = nan; }), "the inductor Q must be above 0"},
      {with([](RealFilterOptions& o) { o.tol_inductor = 1.5; }),
       "the inductor tolerance must lie from 0 to 100 %, got 150 %"},
      {with([](RealFilterOptions& o) { o.tol_capacitor = -0.01; }),
       "the capacitor tolerance must lie from 0 to 100 %, got -1 %"},
      {with([](RealFilterOptions& o) { o.trials = -1; }), "the number of trials must lie from 1"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> e = RealFilterOptionsError(c.options);
    ASSERT_TRUE(e.has_value()) << c.message;
    EXPECT_EQ(e->rfind(c.message, 0), 0u) << *e;
  }
  RealFilterOptions lossless;
  lossless.q_inductor = inf;
  EXPECT_FALSE(RealFilterOptionsError(lossless).has_value());
  LadderCircuit c;
  c.source_resistance = 50;
  c.load_resistance = 50;
  EXPECT_THROW(RunMonteCarlo(c, DesignState{}, RealFilterOptions{}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace quarnel
