// The all-pole low-pass prototypes: every ladder against its ideal loss as
// the circuit analysis finds it, the characteristics against scipy and exact
// arithmetic, the ladders against an independent continued fraction in
// mpmath, textbook values and today's W-W and T-W closed forms, the order
// figures, and the refusals.
#include "filtertf/all_pole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "common/math_constants.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/order_estimate.h"
#include "filtertf/synthesis.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::RunProcess;
using test_support::ScratchDirectory;

// The path of the Python reference script, fixed by the build; the Reference constructor runs it
// once, with the highest order as its only argument.
const std::string kReferenceScript = QUARNEL_ALL_POLE_REFERENCE;

// Labels for trace messages, the printed summary and recorded property names; the empty string
// after the switch is reached only for a value outside the four kinds.
const char* KindName(AllPoleKind kind) {
  switch (kind) {
    case AllPoleKind::Butterworth:
      return "W-W";
    case AllPoleKind::Chebyshev:
      return "T-W";
    case AllPoleKind::Bessel:
      return "Bessel";
    case AllPoleKind::Legendre:
      return "Legendre";
  }
  return "";
}

// AnalyzeLadder takes hertz, so the prototype angular frequency is divided by 2π first (ω = 1
// becomes about 0.159 Hz). An all-pole ladder must show no transmission zero, so one is flagged as
// a non-fatal failure, and the loss is returned either way.
double LossAt(const LadderCircuit& circuit, double omega) {
  const AnalysisPoint p = AnalyzeLadder(circuit, omega / kTwoPi);
  EXPECT_FALSE(p.transmission_zero);
  return p.loss_db;
}

// The reference records of all_pole_reference.py, by tag. Python, scipy or
// mpmath missing is a failure: scripts/setup.sh installs them.
class Reference {
 public:
  // A function-local static, so the script runs at most once per test binary, on the first test
  // that asks; every later test reuses its records or its error.
  static const Reference& Get() {
    static const Reference reference;
    return reference;
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // An unknown tag yields an empty list instead of inserting one, so a tag absent from the output
  // shows up in the caller's emptiness or size check.
  const std::vector<std::vector<std::string>>& Records(const std::string& tag) const {
    static const std::vector<std::vector<std::string>> kNone;
    const auto it = records_.find(tag);
    return it == records_.end() ? kNone : it->second;
  }

 private:
  // Each output line is split on whitespace; the first field is the tag and the rest form one
  // record under it, kept in output order. ok_ stays false on either early return, so
  // REQUIRE_REFERENCE fails with error_ as its message.
  Reference() {
    // An empty interpreter path means the build found no python3.
    if (kPython.empty()) {
      error_ = "no /usr/bin/python3 (scripts/setup.sh installs it)";
      return;
    }
    const ScratchDirectory dir("all-pole");
    const test_support::ProcessResult run =
        RunProcess({kPython, kReferenceScript, std::to_string(kAllPoleMaxOrder)}, dir.path());
    // Any nonzero exit status counts as failure, and the script's error output is appended to the
    // message.
    if (run.status != 0) {
      error_ = "the reference script failed (python3-scipy, python3-mpmath installed?): " + run.err;
      return;
    }
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::vector<std::string> record;
      std::string field;
      while (fields >> field)
        record.push_back(field);
      // Blank lines produce no record and no tag.
      if (record.empty()) continue;
      const std::string tag = record.front();
      record.erase(record.begin());
      records_[tag].push_back(record);
    }
    ok_ = true;
  }
  bool ok_ = false;
  std::string error_;
  std::map<std::string, std::vector<std::vector<std::string>>> records_;
};

// The do/while(false) makes the macro one statement after an if. ASSERT_TRUE returns from the test
// body, so nothing after it runs when the reference could not be loaded.
#define REQUIRE_REFERENCE()                                         \
  do {                                                              \
    ASSERT_TRUE(Reference::Get().ok()) << Reference::Get().error(); \
  } while (false)

// std::stod throws on a field that is not a number, and an exception escaping a test body fails
// that test.
double Num(const std::string& s) {
  return std::stod(s);
}

// Any name other than "bessel" maps to Legendre.
AllPoleKind KindOf(const std::string& name) {
  return name == "bessel" ? AllPoleKind::Bessel : AllPoleKind::Legendre;
}

// ---------------------------------------------------------------------------
// The accuracy goal: random designs over every order, approximation,
// termination and form, with loads from 0.1 to 10 and 1.

// Uniform in [0, 1) from the generator's raw bits, the same on every
// standard library.
double Uniform(std::mt19937_64& rng) {
  // Shifting out 11 bits keeps 53, the width of a double's significand. Every result is therefore
  // exactly representable, and the largest is 1 − 2^-53, so 1 itself never appears.
  return static_cast<double>(rng() >> 11) * 0x1.0p-53;
}
double LogUniform(std::mt19937_64& rng, double lo, double hi) {
  // lo·(hi/lo)^u: for lo = 0.1, hi = 10 and u = 0.5 this gives 1, so loads below and above the
  // matched one are equally likely.
  return lo * std::pow(hi / lo, Uniform(rng));
}

// The refusals that the load and form call for, from their definitions.
bool RefusalExpected(const AllPoleSpec& s) {
  // Only R-R designs are refused for their load.
  if (s.termination != Termination::RR) return false;
  const double r = s.load;
  // An even order cannot reach a load above 1 shunt-first, or below 1 series-first (dual); r != 1
  // lets a matched load pass in either form.
  if (s.order % 2 == 0 && r != 1 && (s.dual ? r < 1 : r > 1)) return true;
  // Even T-W also refuses loads strictly between r0 and 1/r0, with r0 = (√(1+ε²) − ε)². For Ap = 1
  // dB, ε ≈ 0.5088 and √(1+ε²) ≈ 1.1220, so r0 ≈ 0.376 and loads from about 0.376 to 2.66 are
  // refused. The 1e-9 margins keep loads at the bounds from counting as refusals.
  if (s.kind == AllPoleKind::Chebyshev && s.order % 2 == 0) {
    const double eps = std::sqrt(std::pow(10, s.ap / 10) - 1);
    const double r0 = std::pow(std::sqrt(1 + eps * eps) - eps, 2);
    return r > r0 * (1 + 1e-9) && r < (1 - 1e-9) / r0;
  }
  return false;
}

// One design is drawn for each kind, each order from 1 to the maximum and each of six variants. A
// design that RefusalExpected flags must throw; every other must have n arms and match
// AllPoleIdealLossDb within 1e-6 dB at each sampled frequency. The fixed seed brings back the same
// designs on every run.
TEST(AllPoleAccuracy, RandomDesignsMatchTheirIdealLossWithinAMicroDecibel) {
  std::mt19937_64 rng(20240519);
  std::map<AllPoleKind, double> worst;
  int designs = 0;
  for (const AllPoleKind kind : {AllPoleKind::Butterworth, AllPoleKind::Chebyshev,
                                 AllPoleKind::Bessel, AllPoleKind::Legendre}) {
    worst[kind] = 0;
    for (std::int32_t n = 1; n <= kAllPoleMaxOrder; ++n) {
      struct Variant {
        Termination termination;
        bool dual;
        bool matched;
      };
      // The four R-R variants cross series-first (dual) with a random or a matched load; R-I and
      // 0-R run only shunt-first.
      for (const Variant v :
           {Variant{Termination::RR, false, false}, Variant{Termination::RR, true, false},
            Variant{Termination::RR, false, true}, Variant{Termination::RR, true, true},
            Variant{Termination::RI, false, false}, Variant{Termination::ZeroR, false, false}}) {
        AllPoleSpec spec;
        spec.kind = kind;
        spec.order = n;
        // Draws are taken in a fixed order (Ap, then the load unless matched, then Ws), so adding
        // or reordering a draw changes every later design.
        spec.ap = LogUniform(rng, 0.01, 3.0);
        spec.termination = v.termination;
        spec.dual = v.dual;
        spec.load = v.matched ? 1.0 : LogUniform(rng, 0.1, 10.0);
        // Ws is uniform in [1.2, 4) and only sets how far the sampled band reaches.
        const double ws = 1.2 + 2.8 * Uniform(rng);
        SCOPED_TRACE(testing::Message()
                     << KindName(kind) << " n=" << n << " " << TerminationText(v.termination)
                     << (v.dual ? " dual" : "") << " r=" << spec.load << " Ap=" << spec.ap);
        // A refused design is neither counted nor checked for loss.
        if (RefusalExpected(spec)) {
          EXPECT_THROW(AllPoleLowPass(spec), std::invalid_argument);
          continue;
        }
        const AllPolePrototype p = AllPoleLowPass(spec);
        ++designs;
        ASSERT_EQ(p.circuit.arms.size(), static_cast<std::size_t>(n));
        // DC, a dense passband, and up to 10 Ws where the loss is below 100 dB.
        std::vector<double> omegas{0.0};
        // 200 linear points in (0, 1]. The next loop adds 300 log-spaced points from just above 1
        // up to 10·Ws: for Ws = 2 they are 20^(k/300), the first about 1.010 and the last 20.
        for (int k = 1; k <= 200; ++k)
          omegas.push_back(k / 200.0);
        for (int k = 1; k <= 300; ++k)
          omegas.push_back(std::pow(10 * ws, k / 300.0));
        for (const double omega : omegas) {
          const double ideal = AllPoleIdealLossDb(spec, omega);
          // Frequencies whose ideal loss reaches 100 dB count neither in the check nor in the
          // worst figure.
          if (ideal >= 100) continue;
          const double d = std::abs(LossAt(p.circuit, omega) - ideal);
          // The worst figure is updated before the assertion; a failing ASSERT_LE returns from the
          // test, so the summary is not printed then.
          worst[kind] = std::max(worst[kind], d);
          ASSERT_LE(d, 1e-6) << "at ω = " << omega;
        }
      }
    }
  }
  // The map is ordered by kind, and RecordProperty stores each worst deviation as a string
  // attribute of the test's result.
  std::cout << "all-pole ladders against their ideal loss (" << designs << " designs):\n";
  for (const auto& [kind, d] : worst) {
    std::cout << "  " << KindName(kind) << ": worst deviation " << d << " dB\n";
    RecordProperty(std::string("worst_db_") + KindName(kind), testing::PrintToString(d));
  }
}

// ---------------------------------------------------------------------------
// The characteristics.

TEST(AllPoleCharacteristic, BesselPolesEqualScipysDelayNormalizedOnes) {
  REQUIRE_REFERENCE();
  // Records are "n re im"; grouping by order must yield as many orders as kAllPoleMaxOrder.
  std::map<int, std::vector<std::complex<double>>> expected;
  for (const auto& r : Reference::Get().Records("bessel_pole"))
    expected[std::stoi(r[0])].emplace_back(Num(r[1]), Num(r[2]));
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kAllPoleMaxOrder));
  // Sorting both lists by imaginary part, then real part, pairs each computed pole with its
  // reference counterpart whatever order either side lists them in. Conjugates separate by the
  // sign of their imaginary part.
  auto order = [](std::complex<double> a, std::complex<double> b) {
    return a.imag() != b.imag() ? a.imag() < b.imag() : a.real() < b.real();
  };
  for (auto& [n, want] : expected) {
    std::vector<std::complex<double>> got = BesselDelayPoles(n);
    ASSERT_EQ(got.size(), want.size()) << "n=" << n;
    std::sort(got.begin(), got.end(), order);
    std::sort(want.begin(), want.end(), order);
    // The tolerance is relative to each pole's magnitude.
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_LE(std::abs(got[k] - want[k]), 1e-10 * std::abs(want[k])) << "n=" << n;
  }
}

TEST(AllPoleCharacteristic, LossesEqualScipysBesselAndExactLegendre) {
  REQUIRE_REFERENCE();
  for (const char* tag : {"bessel_loss", "legendre_loss"}) {
    const auto& records = Reference::Get().Records(tag);
    ASSERT_FALSE(records.empty()) << tag;
    // Records are "n Ap ω loss"; the tolerance is 1e-9 dB for losses up to 1 dB and relative above
    // that.
    for (const auto& r : records) {
      const AllPoleKind kind =
          std::string(tag) == "bessel_loss" ? AllPoleKind::Bessel : AllPoleKind::Legendre;
      const int n = std::stoi(r[0]);
      const double want = Num(r[3]);
      EXPECT_NEAR(AllPoleCharacteristicLossDb(kind, n, Num(r[1]), Num(r[2])), want,
                  1e-9 * std::max(1.0, want))
          << tag << " n=" << n << " Ap=" << r[1] << " ω=" << r[2];
    }
  }
}

TEST(AllPoleCharacteristic, WwAndTwLossesAreTheirClosedForms) {
  // The reference here is 10·log10(1 + ε²K²) with ε² = 10^(Ap/10) − 1, where K is ω^n for W-W and
  // Tn(ω) for T-W. Tn uses cos/acos inside the passband and cosh/acosh above it. At ω = 1 both
  // give exactly Ap, since 1^n = 1 and Tn(1) = 1.
  for (const int n : {1, 2, 5, 12, 20}) {
    for (const double ap : {0.05, 1.0, 3.0}) {
      const double eps2 = std::pow(10, ap / 10) - 1;
      for (const double w : {0.0, 0.3, 0.99, 1.0, 1.5, 4.0}) {
        const double t = w <= 1 ? std::cos(n * std::acos(w)) : std::cosh(n * std::acosh(w));
        EXPECT_NEAR(AllPoleCharacteristicLossDb(AllPoleKind::Butterworth, n, ap, w),
                    10 * std::log10(1 + eps2 * std::pow(w, 2 * n)), 1e-9);
        EXPECT_NEAR(AllPoleCharacteristicLossDb(AllPoleKind::Chebyshev, n, ap, w),
                    10 * std::log10(1 + eps2 * t * t), 1e-9);
      }
    }
  }
}

// Papoulis' published polynomials (with x = ω²).
TEST(AllPoleCharacteristic, LegendrePolynomialsArePapoulisOnes) {
  struct Case {
    int n;
    std::vector<double> coefficients;  // lowest first
  };
  // Each polynomial vanishes at x = 0 and sums to 1 at x = 1: for n = 3, 0 + 1 − 3 + 3 = 1; for n
  // = 5, 1 − 8 + 28 − 40 + 20 = 1.
  for (const Case& c :
       {Case{3, {0, 1, -3, 3}}, Case{4, {0, 0, 3, -8, 6}}, Case{5, {0, 1, -8, 28, -40, 20}}}) {
    const std::vector<double> got = LegendrePolynomial(c.n);
    ASSERT_EQ(got.size(), c.coefficients.size()) << "n=" << c.n;
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.coefficients[k], 1e-12) << "n=" << c.n << " x^" << k;
  }
}

TEST(AllPoleCharacteristic, LegendrePolynomialsEqualExactArithmetic) {
  REQUIRE_REFERENCE();
  const auto& records = Reference::Get().Records("legendre_coefficient");
  ASSERT_FALSE(records.empty());
  // Records are "n k coefficient", one coefficient each; a polynomial shorter than the reference
  // fails at ASSERT_LT before it is indexed.
  for (const auto& r : records) {
    const int n = std::stoi(r[0]);
    const std::size_t k = std::stoul(r[1]);
    const std::vector<double> got = LegendrePolynomial(n);
    ASSERT_LT(k, got.size());
    EXPECT_NEAR(got[k], Num(r[2]), 1e-12 * std::max(1.0, std::abs(Num(r[2]))))
        << "n=" << n << " x^" << k;
  }
}

// ---------------------------------------------------------------------------
// The ladders.

// Element values of an independent synthesis: Darlington's continued
// fraction of the input impedance in 60 digits (mpmath).
TEST(AllPoleLadder, EqualsAContinuedFractionInSixtyDigits) {
  REQUIRE_REFERENCE();
  const auto& records = Reference::Get().Records("ladder");
  ASSERT_FALSE(records.empty());
  // Element values start at the sixth field, so a record holds r.size() − 5 of them; the fifth
  // field is not read here.
  for (const auto& r : records) {
    AllPoleSpec spec;
    spec.kind = KindOf(r[0]);
    spec.order = std::stoi(r[1]);
    spec.ap = Num(r[2]);
    spec.load = Num(r[3]);
    // The values are those of the form whose first element faces the load
    // without turning the ladder round: series-first for r ≥ 1.
    spec.dual = spec.load >= 1;
    SCOPED_TRACE(testing::Message() << r[0] << " n=" << spec.order << " r=" << spec.load);
    const AllPolePrototype p = AllPoleLowPass(spec);
    ASSERT_EQ(p.circuit.arms.size(), r.size() - 5);
    for (std::size_t k = 0; k < p.circuit.arms.size(); ++k) {
      const Arm& arm = p.circuit.arms[k];
      // The parity of the index is compared with dual. With dual, arms 0, 2, 4… are series
      // inductors; without it, they are shunt capacitors.
      const bool series = (k % 2 == 0) == spec.dual;
      EXPECT_EQ(arm.placement, series ? ArmPlacement::Series : ArmPlacement::Shunt);
      const double value = series ? arm.inductance : arm.capacitance;
      EXPECT_NEAR(value, Num(r[5 + k]), 1e-9 * Num(r[5 + k])) << "element " << k + 1;
    }
    // The design must end in a load resistance equal to the requested ratio.
    ASSERT_TRUE(p.circuit.load_resistance.has_value());
    EXPECT_DOUBLE_EQ(*p.circuit.load_resistance, spec.load);
  }
}

// The delay-normalized Bessel ladders of the classic tables (Zverev;
// Williams & Taylor), equal terminations, largest value at the source: the
// delay normalization is the Ap that the delay-normalized function has at
// ω = 1, 10·log10(|θn(j)|²/θn(0)²).
TEST(AllPoleLadder, BesselMatchesTheTextbookTable) {
  struct Case {
    int n;
    double theta_j_squared;  // |θn(j)|², θn(0)²
    double theta_0_squared;
    std::vector<double> values;
  };
  // Ap is the delay-normalized loss at ω = 1. For n = 3, 277/225 gives 10·log10(1.2311) ≈ 0.903
  // dB. The 6e-5 tolerance allows for four-decimal table values.
  for (const Case& c : {Case{3, 81 + 196, 225, {1.2550, 0.5528, 0.1922}},
                        Case{4, 61 * 61 + 95 * 95, 105 * 105, {1.0598, 0.5116, 0.3181, 0.1104}}}) {
    AllPoleSpec spec;
    spec.kind = AllPoleKind::Bessel;
    spec.order = c.n;
    spec.ap = 10 * std::log10(c.theta_j_squared / c.theta_0_squared);
    // Series-first, so even indices are read as inductances.
    spec.dual = true;
    const AllPolePrototype p = AllPoleLowPass(spec);
    ASSERT_EQ(p.circuit.arms.size(), c.values.size());
    for (std::size_t k = 0; k < c.values.size(); ++k) {
      const Arm& arm = p.circuit.arms[k];
      EXPECT_NEAR(k % 2 == 0 ? arm.inductance : arm.capacitance, c.values[k], 6e-5)
          << "n=" << c.n << " element " << k + 1;
    }
  }
}

// Today's closed-form W-W and T-W prototypes, as the existing synthesis
// lists them, equal the ladders of equal terminations (and, for even T-W,
// of the load ratio the closed form uses) and the singly terminated ones.
TEST(AllPoleLadder, WwAndTwEqualTodaysClosedForms) {
  // Synthesize and BuildLadderCircuit at fc = 1/(2π) Hz and Z = 1 give the existing closed-form
  // ladder at the normalized ω = 1. The all-pole design takes whatever load that ladder ends in
  // and must match it arm by arm in placement, kind and value.
  for (const Characteristic characteristic : {Characteristic::WW, Characteristic::TW}) {
    for (const Termination termination : {Termination::RR, Termination::RI, Termination::ZeroR}) {
      for (const bool dual : {false, true}) {
        // Only R-R takes the series-first form.
        if (dual && termination != Termination::RR) continue;
        for (std::int32_t n = 1; n <= kAllPoleMaxOrder; ++n) {
          for (const double ap : {0.1, 1.0, 3.0}) {
            FilterSpec fs;
            fs.filter_form = FilterForm::LPF;
            fs.characteristic = characteristic;
            fs.termination = termination;
            fs.ap = ap;
            fs.fc = 1 / kTwoPi;
            fs.z = 1;
            const Synthesis s = Synthesize(fs, dual, n);
            const LadderCircuit want = BuildLadderCircuit(fs, n, s.listing);
            AllPoleSpec spec;
            spec.kind = characteristic == Characteristic::WW ? AllPoleKind::Butterworth
                                                             : AllPoleKind::Chebyshev;
            spec.order = n;
            spec.ap = ap;
            spec.termination = termination;
            spec.dual = dual;
            // A ladder with no load resistance gives the spec a load of 1.
            spec.load = want.load_resistance.value_or(1.0);
            SCOPED_TRACE(testing::Message() << CharacteristicText(characteristic) << " "
                                            << TerminationText(termination) << (dual ? " dual" : "")
                                            << " n=" << n << " Ap=" << ap);
            const AllPolePrototype got = AllPoleLowPass(spec);
            ASSERT_EQ(got.circuit.arms.size(), want.arms.size());
            // Source resistances must be exactly equal.
            EXPECT_EQ(got.circuit.source_resistance, want.source_resistance);
            EXPECT_EQ(got.circuit.load_resistance.has_value(), want.load_resistance.has_value());
            for (std::size_t k = 0; k < want.arms.size(); ++k) {
              const Arm& a = got.circuit.arms[k];
              const Arm& b = want.arms[k];
              ASSERT_EQ(a.placement, b.placement) << "arm " << k + 1;
              ASSERT_EQ(a.kind, b.kind) << "arm " << k + 1;
              const double va = a.kind == ArmKind::Inductor ? a.inductance : a.capacitance;
              const double vb = b.kind == ArmKind::Inductor ? b.inductance : b.capacitance;
              EXPECT_NEAR(va, vb, 1e-9 * vb) << "arm " << k + 1;
            }
          }
        }
      }
    }
  }
}

TEST(AllPoleLadder, FlatLossIsTheDividersOrTheEvenRipples) {
  // The flat loss for an unequal load is the divider's mismatch, 10·log10((1+r)²/(4r)). For r = 4
  // that is 10·log10(25/16) ≈ 1.938 dB, and r = 1/4 gives the same. Even T-W expects Ap less than
  // this, R-I T-W expects −Ap, and matched or 0-R designs expect 0.
  struct Case {
    AllPoleKind kind;
    std::int32_t n;
    Termination termination;
    double load;
    double want_db;
  };
  const double ap = 0.5;
  const double divider = 10 * std::log10(std::pow(1 + 4.0, 2) / (4 * 4.0));  // r = 4
  for (const Case& c : {Case{AllPoleKind::Bessel, 5, Termination::RR, 4.0, divider},
                        Case{AllPoleKind::Legendre, 6, Termination::RR, 0.25, divider},
                        Case{AllPoleKind::Butterworth, 3, Termination::RR, 1.0, 0.0},
                        Case{AllPoleKind::Chebyshev, 4, Termination::RR, 0.25, divider - ap},
                        Case{AllPoleKind::Chebyshev, 4, Termination::RI, 1.0, -ap},
                        Case{AllPoleKind::Bessel, 4, Termination::ZeroR, 1.0, 0.0}}) {
    AllPoleSpec spec;
    spec.kind = c.kind;
    spec.order = c.n;
    spec.ap = ap;
    spec.termination = c.termination;
    spec.load = c.load;
    const AllPolePrototype p = AllPoleLowPass(spec);
    EXPECT_NEAR(p.flat_loss_db, c.want_db, 1e-12) << KindName(c.kind) << " n=" << c.n;
    // At the passband edge the loss is Ap above the flat loss.
    EXPECT_NEAR(LossAt(p.circuit, 1.0), c.want_db + ap, 1e-7) << KindName(c.kind);
  }
}

// Loads near the source's at a large Ap put reflection zeros next to the
// origin, roots that the root finder must settle relative to the others.
TEST(AllPoleLadder, NearlyMatchedLoadsAtLargeApAreSynthesized) {
  struct Case {
    std::int32_t n;
    double load;
    bool dual;
  };
  // Loads within 1% of the source at Ap = 20 dB. 1.01 goes series-first and 0.99 shunt-first, so
  // these even orders stay within the loads their form reaches.
  for (const Case& c : {Case{4, 1.01, true}, Case{6, 0.99, false}, Case{8, 1.01, true}}) {
    AllPoleSpec spec;
    spec.kind = AllPoleKind::Legendre;
    spec.order = c.n;
    spec.ap = 20;
    spec.load = c.load;
    spec.dual = c.dual;
    const AllPolePrototype p = AllPoleLowPass(spec);
    for (const double omega : {0.0, 0.5, 1.0, 1.5, 3.0})
      EXPECT_NEAR(LossAt(p.circuit, omega), AllPoleIdealLossDb(spec, omega), 1e-6)
          << "n=" << c.n << " ω=" << omega;
  }
}

// ---------------------------------------------------------------------------
// Order figures.

TEST(AllPoleOrder, FiguresEqualScipyAndExactArithmetic) {
  REQUIRE_REFERENCE();
  const auto& records = Reference::Get().Records("order");
  ASSERT_FALSE(records.empty());
  // Records are "kind Ap As Ws n AsReached WsNeeded ApResult order"; a reference order of 0
  // requires AllPoleOrder to throw.
  for (const auto& r : records) {
    const AllPoleKind kind = KindOf(r[0]);
    const double ap = Num(r[1]), as = Num(r[2]), ws = Num(r[3]);
    const int n = std::stoi(r[4]);
    SCOPED_TRACE(testing::Message() << r[0] << " Ap=" << ap << " As=" << as << " Ws=" << ws);
    EXPECT_NEAR(AllPoleAsReached(kind, ap, n, ws), Num(r[5]), 1e-8 * Num(r[5]));
    EXPECT_NEAR(AllPoleWsNeeded(kind, ap, as, n), Num(r[6]), 1e-9 * Num(r[6]));
    // The 1e-12 absolute term keeps the tolerance above zero when the expected Ap is 0.
    EXPECT_NEAR(AllPoleApResult(kind, as, ws, n), Num(r[7]), 1e-8 * Num(r[7]) + 1e-12);
    const int order = std::stoi(r[8]);
    if (order == 0) {
      EXPECT_THROW(AllPoleOrder(kind, ap, as, ws), std::invalid_argument);
    } else {
      EXPECT_EQ(AllPoleOrder(kind, ap, as, ws), order);
    }
  }
}

// For W-W and T-W the same figures have closed forms in the order estimate.
TEST(AllPoleOrder, WwAndTwFiguresEqualTheOrderEstimate) {
  struct Case {
    double ap, as, ws;
    std::int32_t n;
  };
  // The Butterworth and Chebyshev figures must equal the W-W and T-W closed forms, and
  // AllPoleOrder must return the prototype order EstimateOrder gives for the same Ap, As and Ws.
  for (const Case& c : {Case{0.5, 40, 2.0, 7}, Case{3.0, 20, 1.5, 3}, Case{0.1, 60, 3.0, 12}}) {
    EXPECT_NEAR(AllPoleAsReached(AllPoleKind::Butterworth, c.ap, c.n, c.ws),
                AsReachedWW(c.ap, c.n, c.ws), 1e-9);
    EXPECT_NEAR(AllPoleAsReached(AllPoleKind::Chebyshev, c.ap, c.n, c.ws),
                AsReachedTW(c.ap, c.n, c.ws), 1e-9);
    EXPECT_NEAR(AllPoleWsNeeded(AllPoleKind::Butterworth, c.ap, c.as, c.n),
                WsNeededWW(c.ap, c.as, c.n), 1e-9);
    EXPECT_NEAR(AllPoleWsNeeded(AllPoleKind::Chebyshev, c.ap, c.as, c.n),
                WsNeededTW(c.ap, c.as, c.n), 1e-9);
    EXPECT_NEAR(AllPoleApResult(AllPoleKind::Butterworth, c.as, c.ws, c.n),
                ApResultWW(c.as, c.ws, c.n), 1e-9);
    EXPECT_NEAR(AllPoleApResult(AllPoleKind::Chebyshev, c.as, c.ws, c.n),
                ApResultTW(c.as, c.ws, c.n), 1e-9);
    FilterSpec spec;
    spec.ap = c.ap;
    spec.as = c.as;
    spec.ws = c.ws;
    spec.characteristic = Characteristic::WW;
    EXPECT_EQ(AllPoleOrder(AllPoleKind::Butterworth, c.ap, c.as, c.ws),
              EstimateOrder(spec).prototype_order);
    spec.characteristic = Characteristic::TW;
    EXPECT_EQ(AllPoleOrder(AllPoleKind::Chebyshev, c.ap, c.as, c.ws),
              EstimateOrder(spec).prototype_order);
  }
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(AllPoleRefusal, DesignsOutsideTheModuleAreRefusedWithAReason) {
  struct Case {
    const char* what;
    AllPoleSpec spec;
    const char* message_part;
  };
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  auto spec = [](AllPoleKind kind, std::int32_t n, double ap, double load, bool dual) {
    AllPoleSpec s;
    s.kind = kind;
    s.order = n;
    s.ap = ap;
    s.load = load;
    s.dual = dual;
    return s;
  };
  // Each case gives a label, a spec and a fragment the exception message must contain. Load 1 is
  // refused for even T-W because r0 < 1 for any Ap > 0, putting 1 inside (r0, 1/r0).
  const Case cases[] = {
      {"order 0", spec(AllPoleKind::Bessel, 0, 1, 1, false), "orders 1 to"},
      {"order above the highest", spec(AllPoleKind::Legendre, kAllPoleMaxOrder + 1, 1, 1, false),
       "orders 1 to"},
      {"Ap 0", spec(AllPoleKind::Bessel, 3, 0, 1, false), "Ap"},
      {"Ap NaN", spec(AllPoleKind::Legendre, 3, nan, 1, false), "Ap"},
      {"load 0", spec(AllPoleKind::Bessel, 3, 1, 0, false), "load"},
      {"load NaN", spec(AllPoleKind::Bessel, 3, 1, nan, false), "load"},
      {"load infinite", spec(AllPoleKind::Legendre, 3, 1, inf, false), "load"},
      {"even order, shunt first, r > 1", spec(AllPoleKind::Bessel, 4, 1, 2, false),
       "starts with a shunt capacitor"},
      {"even order, series first, r < 1", spec(AllPoleKind::Legendre, 6, 1, 0.5, true),
       "starts with a series inductor"},
      {"even T-W between r0 and 1/r0", spec(AllPoleKind::Chebyshev, 4, 1, 1, false),
       "equal-ripple"},
  };
  // A spec that does not throw adds a failure and the loop goes on; an exception of another type
  // escapes and ends the test.
  for (const Case& c : cases) {
    try {
      AllPoleLowPass(c.spec);
      ADD_FAILURE() << c.what << ": no refusal";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  // The forms that an even order refuses, and those that it and an odd order take.
  EXPECT_FALSE(AllPoleFormReachesLoad(4, 2.0, false));
  EXPECT_FALSE(AllPoleFormReachesLoad(6, 0.5, true));
  EXPECT_TRUE(AllPoleFormReachesLoad(4, 2.0, true));
  EXPECT_TRUE(AllPoleFormReachesLoad(4, 0.5, false));
  EXPECT_TRUE(AllPoleFormReachesLoad(4, 1.0, false));
  EXPECT_TRUE(AllPoleFormReachesLoad(5, 2.0, false));
  EXPECT_TRUE(AllPoleFormReachesLoad(5, 0.5, true));
  // Each of these argument sets must throw: As = 200 at Ws = 1.5, Ws exactly 1, As below Ap (2
  // against 3), a NaN Ws, and a negative ω.
  EXPECT_THROW(AllPoleOrder(AllPoleKind::Bessel, 3, 200, 1.5), std::invalid_argument);
  EXPECT_THROW(AllPoleOrder(AllPoleKind::Legendre, 1, 40, 1.0), std::invalid_argument);
  EXPECT_THROW(AllPoleWsNeeded(AllPoleKind::Legendre, 3, 2, 5), std::invalid_argument);
  EXPECT_THROW(AllPoleAsReached(AllPoleKind::Bessel, 1, 5, nan), std::invalid_argument);
  EXPECT_THROW(AllPoleCharacteristicLossDb(AllPoleKind::Bessel, 5, 1, -1), std::invalid_argument);
}

}  // namespace
}  // namespace quarnel
