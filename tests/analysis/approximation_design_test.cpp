// The new approximations from the specification to the ladder as built:
// quarnel-calc's elliptic and Bessel ladders against scipy's functions, the
// listing of arms, the lean loss path and preferred values on arms of two
// resonators, the refusals of the design, and the check of a rounded
// elliptic ladder whose least stopband loss lies between its notches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/elliptic.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_design.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/preferred_values.h"
#include "filtertf/real_filter.h"
#include "filtertf/response_plot.h"
#include "filtertf/two_port.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::DesignChoices;
using test_support::RunDesign;
using test_support::RunProcess;

// The 7 MHz harmonic filter of the README: fc 7.3 MHz, fs 14 MHz.
const std::map<Field, std::string> kHarmonicFilter = {{Field::Ap, "0.1"},
                                                      {Field::As, "50"},
                                                      {Field::Fc, "7.3M"},
                                                      {Field::Fs, "14M"},
                                                      {Field::Z, "50"}};

// scipy's analog prototypes, scaled to fc, at the frequencies of a file: the
// loss −20·log10|H| in dB, one line per frequency, a line "end" after each
// job. A job is "ellip N FC AP AS FILE" or "bessel N FC FILE".
constexpr const char* kScipyLoss = R"(
import sys
import numpy as np
from scipy import signal
args = sys.argv[1:]
while args:
    kind, n, wc = args[0], int(args[1]), 2 * np.pi * float(args[2])
    if kind == 'ellip':
        b, a = signal.ellip(n, float(args[3]), float(args[4]), wc, analog=True)
        args = args[5:]
    else:
        b, a = signal.bessel(n, wc, analog=True, norm='mag')
        args = args[3:]
    f = np.array([float(x) for x in open(args[0])])
    args = args[1:]
    w, h = signal.freqs(b, a, worN=2 * np.pi * f)
    for x in np.abs(h):
        print(repr(-20 * np.log10(x)))
    print('end')
)";

struct Swept {
  std::vector<double> f;
  std::vector<double> loss;
};

// quarnel-calc's JSON sweep of a design.
Swept CalcSweep(const std::vector<std::string>& arguments, const std::filesystem::path& dir) {
  std::vector<std::string> argv = {kCalc};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const test_support::ProcessResult r = RunProcess(argv, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  Swept s;
  if (r.status != 0) return s;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  for (const nlohmann::json& p : j.at("sweep").at("points")) {
    if (p.at("transmission_zero").get<bool>()) continue;
    s.f.push_back(p.at("frequency_hz").get<double>());
    s.loss.push_back(p.at("loss_db").get<double>());
  }
  return s;
}

// The loss of every job (its words without the file) at the frequencies
// given for it, from one run of python.
std::vector<std::vector<double>> ScipyLoss(const std::vector<std::vector<std::string>>& jobs,
                                           const std::vector<std::vector<double>>& frequencies,
                                           const std::filesystem::path& dir) {
  std::vector<std::string> argv = {kPython, (dir / "scipy_loss.py").string()};
  std::ofstream(dir / "scipy_loss.py") << kScipyLoss;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const std::filesystem::path list = dir / ("frequencies" + std::to_string(k) + ".txt");
    std::ofstream out(list);
    out.precision(17);
    for (double x : frequencies[k])
      out << x << "\n";
    argv.insert(argv.end(), jobs[k].begin(), jobs[k].end());
    argv.push_back(list.string());
  }
  const test_support::ProcessResult r = RunProcess(argv, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<double>> loss(1);
  std::istringstream in(r.out);
  for (std::string word; in >> word;) {
    if (word == "end")
      loss.emplace_back();
    else
      loss.back().push_back(std::stod(word));
  }
  loss.pop_back();
  return loss;
}

bool HaveScipy(const std::filesystem::path& dir) {
  return !kPython.empty() && RunProcess({kPython, "-c", "import scipy.signal"}, dir).status == 0;
}

// The odd elliptic order is scipy's ellip (ripple Ap, stopband As at the
// edge Ws that it implies), the Bessel ladder scipy's bessel with
// norm='mag' (3.0103 dB down at its Wn): loss from DC to far into the
// stopband, where it is below 100 dB.
TEST(ScipyReference, QuarnelCalcElliptic7MHzAndBesselLaddersAreScipysFunctions) {
  const test_support::ScratchDirectory dir("scipy");
  if (!HaveScipy(dir.path())) GTEST_SKIP() << "python3-scipy is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> calc;
    std::vector<std::string> scipy;
  };
  // The harmonic filter is of order 5; scipy takes the As it reaches at Ws.
  const double ws = 14.0 / 7.3;
  const double as_reached = EllipticAsReached(0.1, 5, ws, EllipticEvenType::C);
  char as_text[32];
  std::snprintf(as_text, sizeof as_text, "%.17g", as_reached);
  const std::string ap_3db = "3.0102999566398120";  // 10·log10 2
  const Case cases[] = {
      {"elliptic LPF order 5",
       {"--char", "elliptic", "--ap", "0.1", "--as", "50", "--fc", "7.3M", "--fs", "14M", "--z",
        "50", "--json", "--sweep", "100k:200M:801"},
       {"ellip", "5", "7.3e6", "0.1", as_text}},
      {"elliptic LPF order 7, dual form",
       {"--char", "elliptic", "--dual", "--order", "7", "--ap", "0.5", "--as", "50", "--fc", "1k",
        "--ws", "1.3", "--z", "600", "--json", "--sweep", "10:100k:801"},
       {"ellip", "7", "1000", "0.5", ""}},
      {"Bessel LPF order 6",
       {"--char", "bessel", "--order", "6", "--ap", ap_3db, "--as", "20", "--fc", "1k", "--ws", "3",
        "--z", "50", "--json", "--sweep", "1:1M:601"},
       {"bessel", "6", "1000"}},
  };
  std::vector<Swept> calc;
  std::vector<std::vector<std::string>> jobs;
  std::vector<std::vector<double>> frequencies;
  for (Case c : cases) {
    if (c.scipy.size() == 5 && c.scipy[4].empty()) {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g",
                    EllipticAsReached(0.5, 7, 1.3, EllipticEvenType::C));
      c.scipy[4] = text;
    }
    calc.push_back(CalcSweep(c.calc, dir.path()));
    jobs.push_back(c.scipy);
    frequencies.push_back(calc.back().f);
  }
  const std::vector<std::vector<double>> scipy = ScipyLoss(jobs, frequencies, dir.path());
  ASSERT_EQ(scipy.size(), calc.size());
  for (std::size_t k = 0; k < calc.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    ASSERT_GT(calc[k].f.size(), 500u);
    ASSERT_EQ(scipy[k].size(), calc[k].f.size());
    int compared = 0;
    for (std::size_t i = 0; i < calc[k].f.size(); ++i) {
      if (!(scipy[k][i] < 100)) continue;
      EXPECT_NEAR(calc[k].loss[i], scipy[k][i], 1e-6) << calc[k].f[i] << " Hz";
      ++compared;
    }
    EXPECT_GT(compared, 300);
  }
}

// A listing of arms: one line per arm numbered from the source, an arm of
// two resonators on two lines with its parts "a" and "b", in the columns of
// today's lines.
TEST(ArmListing, LinesNameEveryPartOfEveryArm) {
  Listing listing;
  listing.load = 100;
  Arm c1;
  c1.placement = ArmPlacement::Shunt;
  c1.kind = ArmKind::Capacitor;
  c1.capacitance = 4.7e-9;
  c1.number = 1;
  Arm pair;
  pair.placement = ArmPlacement::Series;
  pair.kind = ArmKind::ResonatorsInParallel;
  pair.inductance = 1e-6;
  pair.capacitance = 22e-12;
  pair.inductance2 = 3.3e-3;
  pair.capacitance2 = 1e-6;
  pair.number = 2;
  Arm l3;
  l3.kind = ArmKind::Inductor;
  l3.inductance = 2.2e-3;
  l3.number = 3;
  Arm tank;
  tank.placement = ArmPlacement::Series;
  tank.kind = ArmKind::ParallelLC;
  tank.inductance = 10e-6;
  tank.capacitance = 100e-12;
  tank.number = 10;
  listing.arms = {c1, pair, l3, tank};
  EXPECT_EQ(ListingLines(listing), (std::vector<std::string>{
                                       "Load= 100.0000 Ω",
                                       "                   C 1=   4.7000nF",
                                       "L 2a=   1.0000uH    C 2a=  22.0000pF",
                                       "L 2b=   3.3000mH    C 2b=   1.0000uF",
                                       "L 3=   2.2000mH",
                                       "L10=  10.0000uH    C10= 100.0000pF",
                                   }));
}

// The lean loss path (Monte Carlo, Touchstone) and the full analysis agree on
// arms of two resonators, with and without losses, and the chain matrix of
// S-parameters is reciprocal and lossless where the parts are.
TEST(ArmsOfTwoResonators, TheLeanPathAgreesWithTheAnalysis) {
  for (FilterForm form : {FilterForm::BPF, FilterForm::BEF}) {
    for (bool dual : {false, true}) {
      test_support::DesignRun run = RunDesign({form, Characteristic::Elliptic, Termination::RR},
                                              test_support::OverviewBandFields(), dual);
      ASSERT_TRUE(run.circuit.has_value());
      for (const auto& [ql, qc] : {std::pair{kInf, kInf}, std::pair{60.0, 400.0}}) {
        SCOPED_TRACE(std::string(FormText(form)) + (dual ? " dual" : "") + " QL " +
                     std::to_string(ql));
        LadderCircuit circuit = *run.circuit;
        circuit.inductor_q = ql;
        circuit.capacitor_q = qc;
        const LossEvaluator lean(circuit);
        const std::vector<double> f = SweepFrequencies(200, 5000, 96, true);  // not fo
        std::vector<double> lanes(f.size());
        lean.LossDb(f, lanes);
        for (std::size_t i = 0; i < f.size(); ++i) {
          const AnalysisPoint p = AnalyzeLadder(circuit, f[i]);
          ASSERT_FALSE(p.transmission_zero);
          EXPECT_NEAR(lean.LossDb(f[i]), p.loss_db, 1e-9 * (1 + p.loss_db)) << f[i];
          EXPECT_EQ(lanes[i], lean.LossDb(f[i])) << f[i];
          const SParameters s = LadderSParameters(circuit, f[i], 50, 50);
          EXPECT_NEAR(-20 * std::log10(std::abs(s.s21)), p.loss_db, 1e-9 * (1 + p.loss_db));
          if (std::isinf(ql)) {
            EXPECT_NEAR(std::norm(s.s11) + std::norm(s.s21), 1.0, 1e-9) << f[i];
          }
        }
      }
    }
  }
}

// Preferred values round every part of an arm of two resonators, each under
// its listing name, and the circuit as built carries them all.
TEST(ArmsOfTwoResonators, EveryPartIsRoundedUnderItsName) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::Elliptic, Termination::RR},
                test_support::OverviewBandFields());
  ASSERT_TRUE(run.circuit.has_value());
  RealFilterOptions options;
  options.series = PreferredSeries::E12;
  const RealCircuit real = MakeRealCircuit(*run.circuit, options);
  std::vector<std::string> names;
  for (const RoundedPart& p : real.rounded)
    names.push_back(p.name);
  // Order 3: a parallel LC to ground, two resonators in the line, a
  // parallel LC to ground.
  EXPECT_EQ(names, (std::vector<std::string>{"L1", "C1", "L2a", "C2a", "L2b", "C2b", "L3", "C3"}));
  const Arm& nominal = run.circuit->arms[1];
  const Arm& built = real.circuit.arms[1];
  ASSERT_EQ(built.kind, ArmKind::ResonatorsInParallel);
  for (const auto& [exact, rounded] : {std::pair{nominal.inductance, built.inductance},
                                       std::pair{nominal.capacitance, built.capacitance},
                                       std::pair{nominal.inductance2, built.inductance2},
                                       std::pair{nominal.capacitance2, built.capacitance2}}) {
    EXPECT_EQ(rounded, RoundToPreferred(exact, PreferredSeries::E12));
    EXPECT_NE(rounded, exact);
  }
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The smallest (or largest) loss of a ladder over a band, by brute force: a
// dense logarithmic sweep. {frequency, loss}.
std::pair<double, double> DenseExtreme(const LadderCircuit& circuit, double f1, double f2,
                                       bool largest) {
  std::pair<double, double> best{f1, largest ? -kInf : kInf};
  for (double f : SweepFrequencies(f1, f2, 200001, true)) {
    const AnalysisPoint p = AnalyzeLadder(circuit, f);
    const double loss = p.transmission_zero ? kInf : p.loss_db;
    if (largest ? loss > best.second : loss < best.second) best = {f, loss};
  }
  return best;
}

// The 7 MHz harmonic filter rounded to E12: its notches move, and its least
// stopband loss lies between two of them, above the loss at fs. The check
// finds it (and the largest passband loss) as a dense sweep does.
TEST(CheckSpecification, ARoundedEllipticLadderDipsBetweenItsNotches) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::Elliptic, Termination::RR}, kHarmonicFilter);
  ASSERT_TRUE(run.circuit.has_value());
  RealFilterOptions options;
  options.series = PreferredSeries::E12;
  const LadderCircuit built = MakeRealCircuit(*run.circuit, options).circuit;
  const SpecificationCheck check = CheckSpecification(built, run.state);
  ASSERT_TRUE(check.maximum.found);
  ASSERT_EQ(check.edges.size(), 2u);
  const EdgeCheck& pass = check.edges[0];
  const EdgeCheck& stop = check.edges[1];
  ASSERT_EQ(std::string(stop.edge.name), "fs");

  const auto least = DenseExtreme(built, run.state.fs, 100 * run.state.fs, false);
  EXPECT_NEAR(stop.worst_relative_loss_db + check.maximum.loss_db, least.second, 1e-5);
  EXPECT_LE(stop.worst_relative_loss_db + check.maximum.loss_db, least.second + 1e-9);
  EXPECT_NEAR(stop.worst_frequency, least.first, 1e-3 * least.first);
  EXPECT_LT(stop.worst_relative_loss_db, stop.relative_loss_db - 0.5);
  EXPECT_NEAR(stop.relative_loss_db + check.maximum.loss_db,
              AnalyzeLadder(built, run.state.fs).loss_db, 1e-12);
  // Between two notches of the ladder as built.
  const std::vector<double> notches = CriticalFrequencies(built, run.state);
  const auto above = std::upper_bound(notches.begin(), notches.end(), stop.worst_frequency);
  ASSERT_NE(above, notches.end());
  ASSERT_NE(above, notches.begin());
  EXPECT_GT(*std::prev(above), run.state.fs);
  EXPECT_TRUE(AnalyzeLadder(built, *above).transmission_zero);
  EXPECT_TRUE(AnalyzeLadder(built, *std::prev(above)).transmission_zero);

  const auto largest = DenseExtreme(built, run.state.fc / 1000, run.state.fc, true);
  EXPECT_NEAR(pass.worst_relative_loss_db + check.maximum.loss_db, largest.second, 1e-5);
  EXPECT_GE(pass.worst_relative_loss_db + check.maximum.loss_db, largest.second - 1e-9);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// An elliptic band-pass ladder (its arms of two resonators) rounded to E12
// with lossy parts: a Monte Carlo without tolerance gives every trial the
// loss of the full analysis at every frequency, including the notches, and
// the check's verdict, which takes the whole stopband. With As just above
// the ladder's least stopband loss (between its notches, not at fs1 or fs2)
// both fail.
TEST(MonteCarlo, ZeroToleranceOfALossyEllipticBandPassIsItsExactAnalysis) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::Elliptic, Termination::RR}, {{Field::Ap, "0.5"},
                                                                               {Field::As, "40"},
                                                                               {Field::Fo, "10M"},
                                                                               {Field::Fb, "2M"},
                                                                               {Field::Ws, "2"},
                                                                               {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit.has_value());
  ASSERT_TRUE(std::any_of(run.circuit->arms.begin(), run.circuit->arms.end(),
                          [](const Arm& a) { return HasTwoResonators(a.kind); }));
  RealFilterOptions o;
  o.q_inductor = 200;
  o.q_capacitor = 1000;
  o.trials = 64;
  o.series = PreferredSeries::E12;
  const LadderCircuit built = MakeRealCircuit(*run.circuit, o).circuit;

  // The sweep: a log grid, and the notches of the lossless ladder.
  std::vector<double> f = SweepFrequencies(1e6, 100e6, 301, true);
  for (double notch : CriticalFrequencies(*run.circuit, run.state))
    f.push_back(notch);
  std::sort(f.begin(), f.end());
  const MonteCarloResult r = RunMonteCarlo(built, run.state, o, f);
  ASSERT_EQ(r.sweep.size(), f.size());
  for (const LossSpread& s : r.sweep) {
    const AnalysisPoint p = AnalyzeLadder(built, s.frequency);
    ASSERT_FALSE(p.transmission_zero) << s.frequency;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(p.loss_db));
    EXPECT_NEAR(s.min, p.loss_db, tolerance) << s.frequency;
    EXPECT_NEAR(s.max, p.loss_db, tolerance) << s.frequency;
    EXPECT_NEAR(s.p50, p.loss_db, tolerance) << s.frequency;
  }

  // Rounding and the losses of the parts take the passband beyond 0.5 dB.
  EXPECT_FALSE(CheckSpecification(built, run.state).all_pass);
  EXPECT_EQ(r.passed, 0);
}

// The 7 MHz harmonic filter rounded to E12, with lossy parts: its least
// stopband loss lies between its notches, below the loss at fs. A Monte
// Carlo without tolerance passes every trial exactly when the check does,
// for an As just below and just above that least loss.
TEST(MonteCarlo, ZeroToleranceTakesTheDipOfAnEllipticStopband) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::Elliptic, Termination::RR}, kHarmonicFilter);
  ASSERT_TRUE(run.circuit.has_value());
  RealFilterOptions o;
  o.series = PreferredSeries::E12;
  o.q_inductor = 150;
  o.q_capacitor = 800;
  o.trials = 32;
  const LadderCircuit built = MakeRealCircuit(*run.circuit, o).circuit;
  DesignState state = run.state;
  state.ap = 3;
  const SpecificationCheck check = CheckSpecification(built, state);
  ASSERT_TRUE(check.maximum.found);
  const double least =
      DenseExtreme(built, state.fs, 100 * state.fs, false).second - check.maximum.loss_db;
  ASSERT_LT(least, check.edges[1].relative_loss_db - 0.5);  // the dip lies inside
  for (const double offset : {-0.05, 0.05}) {
    SCOPED_TRACE(offset);
    state.as = least + offset;
    const bool passes = offset < 0;
    EXPECT_EQ(CheckSpecification(built, state).all_pass, passes);
    EXPECT_EQ(RunMonteCarlo(built, state, o, {}).passed, passes ? o.trials : 0);
  }
}

}  // namespace
}  // namespace quarnel
