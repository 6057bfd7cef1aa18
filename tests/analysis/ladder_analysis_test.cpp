// The analysis of a ladder at a frequency: closed forms of small circuits, an
// independent reference solver for designed ladders, transmission zeros and
// the limits at 0 and infinity, and orders up to 400.
#include "filtertf/ladder_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <stdexcept>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/elliptic.h"
#include "filtertf/response_plot.h"
#include "filtertf/synthesis.h"

namespace quarnel {
namespace {

using test_support::RunDesign;

// Builds a one-element arm for the closed-form circuits: only the first inductance and capacitance
// are set, so the second resonator's values keep the Arm defaults, and the number is fixed at 1.
Arm MakeArm(ArmPlacement placement, ArmKind kind, double l, double c) {
  Arm arm;
  arm.placement = placement;
  arm.kind = kind;
  arm.inductance = l;
  arm.capacitance = c;
  arm.number = 1;
  return arm;
}

// Small circuits whose loss, return loss and delay have closed forms.
struct ClosedForm {
  // Passed to SCOPED_TRACE, so a failure names the circuit it came from.
  const char* name;
  LadderCircuit circuit;
  // Transducer loss in dB, as a function of angular frequency ω = 2πf.
  std::function<double(double)> loss;         // of ω
  // A NaN means the analysis must report no return loss at all; the test checks has_return_loss
  // against !isnan, as for the ideal-source case below.
  std::function<double(double)> return_loss;  // of ω; NaN: none
  // Group delay in seconds: the derivative with respect to ω of the phase of Vs/V2.
  std::function<double(double)> delay;        // of ω
};

// Leaves the parts' Q as LadderCircuit gives it; a nullopt load is an open output, as in the
// "R-open" form below.
LadderCircuit Circuit(double rs, std::optional<double> rl, std::vector<Arm> arms) {
  LadderCircuit c;
  c.source_resistance = rs;
  c.load_resistance = rl;
  c.arms = std::move(arms);
  return c;
}

// With r = 50 Ω, 1 µF and 1 mH, the test frequencies 159 and 1591.5 Hz give ω ≈ 10³ and 10⁴, and
// 5032.9 Hz is 1/(2π√(LC)), the series resonance. For the shunt C at ω = 10⁴, ωCR = 0.5 and the
// loss is 10·log10(1 + 0.0625) ≈ 0.263 dB.
std::vector<ClosedForm> ClosedForms() {
  const double r = 50, cap = 1e-6, l = 1e-3;
  // Power ratio to dB; the voltage forms square their ratios before calling it.
  auto db = [](double power_ratio) { return 10 * std::log10(power_ratio); };
  std::vector<ClosedForm> forms;
  // Shunt C between equal resistors: Vs/V2 = 2 + jωCR.
  forms.push_back({"shunt C, R-R",
                   Circuit(r, r, {MakeArm(ArmPlacement::Shunt, ArmKind::Capacitor, 0, cap)}),
                   [=](double w) { return db(1 + std::pow(w * cap * r / 2, 2)); },
                   [=](double w) {
                     // Here |Γ|² = x²/(4 + x²); at x = 0.5 that is 0.25/4.25 ≈ 0.0588, a return
                     // loss of about 12.3 dB. As x goes to 0 the return loss grows without bound,
                     // and the lowest test frequency of 1 Hz keeps it finite.
                     const double x = w * cap * r;
                     return -db(x * x / (4 + x * x));
                   },
                   [=](double w) { return 2 * cap * r / (4 + std::pow(w * cap * r, 2)); }});
  // Series L from an ideal source into R: Vs/V2 = 1 + jωL/R.
  forms.push_back(
      {"series L, 0-R", Circuit(0, r, {MakeArm(ArmPlacement::Series, ArmKind::Inductor, l, 0)}),
       [=](double w) { return db(1 + std::pow(w * l / r, 2)); }, [](double) { return NAN; },
       [=](double w) { return (l / r) / (1 + std::pow(w * l / r, 2)); }});
  // Series L into an open output: no current, the output is the source.
  forms.push_back(
      {"series L, R-open",
       Circuit(r, std::nullopt, {MakeArm(ArmPlacement::Series, ArmKind::Inductor, l, 0)}),
       [](double) { return 0.0; }, [](double) { return 0.0; }, [](double) { return 0.0; }});
  // No arms, 50 Ω into 200 Ω: mismatch loss and |Γ| = 0.6.
  forms.push_back({"50 into 200", Circuit(50, 200.0, {}),
                   [=](double) { return db(250.0 * 250.0 / (4 * 50.0 * 200.0)); },
                   [=](double) { return -20 * std::log10(0.6); }, [](double) { return 0.0; }});
  // Series resonator between equal resistors: Vs/V2 = 2 + jX/R.
  forms.push_back({"series LC, R-R",
                   Circuit(r, r, {MakeArm(ArmPlacement::Series, ArmKind::SeriesLC, l, cap)}),
                   [=](double w) { return db(1 + std::pow((w * l - 1 / (w * cap)) / (2 * r), 2)); },
                   [=](double w) {
                     // Here x is the resonator's reactance over R, and it passes through 0 at
                     // 5032.9 Hz, where the input is matched and the test skips the return loss.
                     const double x = (w * l - 1 / (w * cap)) / r;
                     return -db(x * x / (4 + x * x));
                   },
                   [=](double w) {
                     const double x = (w * l - 1 / (w * cap)) / r;
                     // dx is dX/dω over R, and L + 1/(ω²C) is positive at every ω. The delay is
                     // d/dω of atan(x/2), which is (dx/2)/(1 + x²/4) = 2·dx/(4 + x²).
                     const double dx = (l + 1 / (w * w * cap)) / r;
                     return 2 * dx / (4 + x * x);
                   }});
  return forms;
}

// Each closed form is checked at six frequencies, including the resonance and frequencies of 1 Hz
// and 1 MHz. The tolerance is 1e-9·(1 + |value|), so it acts as an absolute bound near 0 dB and as
// a relative bound for large losses.
TEST(AnalyzeLadder, SmallCircuitsMatchTheirClosedForms) {
  for (const ClosedForm& form : ClosedForms()) {
    SCOPED_TRACE(form.name);
    for (double f : {1.0, 159.0, 1591.5, 5032.9, 20e3, 1e6}) {
      SCOPED_TRACE(f);
      const double w = kTwoPi * f;
      const AnalysisPoint p = AnalyzeLadder(form.circuit, f);
      ASSERT_FALSE(p.transmission_zero);
      EXPECT_NEAR(p.loss_db, form.loss(w), 1e-9 * (1 + std::fabs(form.loss(w))));
      const double rl = form.return_loss(w);
      EXPECT_EQ(p.has_return_loss, !std::isnan(rl));
      // When the analysis reports a point as matched, its return loss number is not compared,
      // since the closed form tends to infinity there.
      if (p.has_return_loss && !p.matched) {
        EXPECT_NEAR(p.return_loss_db, rl, 1e-8 * (1 + std::fabs(rl)));
      }
      ASSERT_TRUE(p.has_group_delay);
      EXPECT_NEAR(p.group_delay_s, form.delay(w), 1e-12 + 1e-9 * std::fabs(form.delay(w)));
    }
  }
}

// An independent solver: the admittance seen towards the load, computed from
// the load end, then the voltage carried forward from the source, in long
// double.
using LComplex = std::complex<long double>;

// Returns an impedance for a series arm and an admittance for a shunt arm, which is what Solve
// adds in each case. An infinite Q makes 1/Q zero and the part lossless. For example, with L = 1
// mH, ω = 10⁴ and QL = 100, the inductor is 0.1 + 10j Ω.
LComplex ArmValue(const Arm& arm, long double w, long double ql, long double qc) {
  // An inductor's impedance ωL(1/QL + j), a capacitor's admittance
  // ωC(1/QC + j).
  const LComplex kl(1.0L / ql, 1.0L), kc(1.0L / qc, 1.0L);
  auto zl = [&](long double l) { return w * l * kl; };
  auto zc = [&](long double c) { return 1.0L / (w * c * kc); };
  const long double l = arm.inductance, c = arm.capacitance;
  const bool series = arm.placement == ArmPlacement::Series;
  LComplex z;  // the arm's impedance
  switch (arm.kind) {
    case ArmKind::Inductor:
      z = zl(l);
      break;
    case ArmKind::Capacitor:
      z = zc(c);
      break;
    case ArmKind::SeriesLC:
      z = zl(l) + zc(c);
      break;
    case ArmKind::ParallelLC:
      z = 1.0L / (1.0L / zl(l) + 1.0L / zc(c));
      break;
    // Both kinds of arm with two resonators join a series LC of the first pair with a parallel LC
    // of inductance2 and capacitance2. They differ only in whether the two are joined in series or
    // in parallel.
    case ArmKind::ResonatorsInParallel:
    case ArmKind::ResonatorsInSeries: {
      // The series LC's impedance and the parallel LC's, joined.
      const LComplex za = zl(l) + zc(c);
      const LComplex zb = 1.0L / (1.0L / zl(arm.inductance2) + 1.0L / zc(arm.capacitance2));
      z = arm.kind == ArmKind::ResonatorsInSeries ? za + zb : 1.0L / (1.0L / za + 1.0L / zb);
      break;
    }
  }
  // A shunt arm is added to the admittance towards the load, so it is returned as 1/z.
  return series ? z : 1.0L / z;
}

// Vs/V2 and, for a resistive source, Γ.
struct Reference {
  // Vs/V2. Its magnitude gives the loss and its phase gives the delay.
  LComplex source_over_output;
  // The reflection at the input, referred to the source resistance. It is meaningful only when
  // that resistance is above 0, which is the only case the test reads it.
  LComplex gamma;
};

// Two passes are needed because the voltage division at each series arm needs the admittance of
// everything beyond it. The first pass therefore runs from the load end back to the source, and
// the second runs forwards from the source.
Reference Solve(const LadderCircuit& circuit, long double w) {
  const std::size_t k = circuit.arms.size();
  std::vector<LComplex> y_after(k + 1);  // admittance towards the load after arm i
  // An open output is an admittance of 0.
  y_after[k] = circuit.load_resistance ? 1.0L / *circuit.load_resistance : 0.0L;
  // The `i-- > 0` form counts k−1 down to 0 without the unsigned index wrapping.
  for (std::size_t i = k; i-- > 0;) {
    const Arm& arm = circuit.arms[i];
    const LComplex v = ArmValue(arm, w, circuit.inductor_q, circuit.capacitor_q);
    // A shunt admittance adds directly. A series impedance adds to the impedance beyond it, so the
    // sum is inverted back into an admittance.
    y_after[i] = arm.placement == ArmPlacement::Shunt ? y_after[i + 1] + v
                                                      : 1.0L / (1.0L / y_after[i + 1] + v);
  }
  const long double rs = circuit.source_resistance;
  // This is the divider between Rs and the input: V1 = Zin/(Zin + Rs) = 1/(1 + Rs·Yin). With Rs =
  // 0 it gives V1 = 1.
  LComplex v = 1.0L / (1.0L + rs * y_after[0]);  // Vs = 1
  for (std::size_t i = 0; i < k; ++i) {
    const Arm& arm = circuit.arms[i];
    // Only series arms change the node voltage: V_next = V/(1 + Z_arm·Y_beyond). Shunt arms leave
    // it unchanged.
    if (arm.placement == ArmPlacement::Series)
      v /= 1.0L + ArmValue(arm, w, circuit.inductor_q, circuit.capacitor_q) * y_after[i + 1];
  }
  const LComplex zin = 1.0L / y_after[0];
  return {1.0L / v, (zin - rs) / (zin + rs)};
}

// Covers every form and all three terminations, both duals, arms with two resonators, and lossy
// parts on either the inductors or the capacitors alone.
TEST(AnalyzeLadder, DesignedLaddersAgreeWithAnIndependentSolver) {
  struct Design {
    Selections selections;
    bool dual;
    std::map<Field, std::string> fields;
    // The infinite default makes the parts lossless in ArmValue.
    double ql = kInf;  // the parts' Q
    double qc = kInf;
  };
  const std::map<Field, std::string> low = {
      {Field::Ap, "0.5"}, {Field::As, "50"}, {Field::Ws, "2"}, {Field::Fc, "1k"}, {Field::Z, "50"}};
  const std::map<Field, std::string> band = test_support::OverviewBandFields();
  const Characteristic elliptic = Characteristic::Elliptic;
  const Design designs[] = {
      {{FilterForm::LPF, Characteristic::TW, Termination::RR}, false, low},
      {{FilterForm::HPF, Characteristic::WW, Termination::RI}, false, low},
      {{FilterForm::BPF, Characteristic::TW, Termination::RR}, true, band},
      {{FilterForm::BEF, Characteristic::WW, Termination::ZeroR}, false, band},
      // Arms of two resonators, in parallel in the line or in series to
      // ground, without and with losses.
      {{FilterForm::LPF, elliptic, Termination::RR}, true, low},
      {{FilterForm::BPF, elliptic, Termination::RR}, false, band},
      {{FilterForm::BPF, elliptic, Termination::RR}, true, band},
      {{FilterForm::BEF, elliptic, Termination::RR}, true, band},
      {{FilterForm::BEF, elliptic, Termination::RI}, false, band},
      {{FilterForm::BPF, elliptic, Termination::ZeroR}, false, band},
      {{FilterForm::BPF, elliptic, Termination::RR}, false, band, 80, 300},
      {{FilterForm::BEF, elliptic, Termination::RR}, true, band, 120, kInf},
      {{FilterForm::BPF, elliptic, Termination::RI}, false, band, kInf, 50},
  };
  for (const Design& d : designs) {
    test_support::DesignRun run = RunDesign(d.selections, d.fields, d.dual);
    ASSERT_TRUE(run.circuit.has_value());
    run.circuit->inductor_q = d.ql;
    run.circuit->capacitor_q = d.qc;
    // Guards the premise that elliptic band designs produce arms with two resonators, so the
    // solver's two-resonator branch is actually exercised.
    if (d.selections.characteristic == elliptic && IsBandForm(d.selections.form)) {
      EXPECT_TRUE(std::any_of(run.circuit->arms.begin(), run.circuit->arms.end(),
                              [](const Arm& a) { return HasTwoResonators(a.kind); }));
    }
    SCOPED_TRACE(std::string(FormText(d.selections.form)) + " " +
                 CharacteristicText(d.selections.characteristic) + " " +
                 TerminationText(d.selections.termination) + (d.dual ? " dual" : "") + " QL " +
                 std::to_string(d.ql) + " QC " + std::to_string(d.qc));
    // Forty log-spaced points put f_i at 10^(2 + 2i/39). Reaching 1 kHz would need i = 19.5, so
    // the BEF notch falls between two points.
    for (double f : SweepFrequencies(100, 10e3, 40, true)) {  // 1 kHz, the BEF notch, left out
      SCOPED_TRACE(f);
      const AnalysisPoint p = AnalyzeLadder(*run.circuit, f);
      ASSERT_FALSE(p.transmission_zero);
      const long double w = kTwoPi * static_cast<long double>(f);
      const Reference ref = Solve(*run.circuit, w);
      // This is the transducer loss, |Vs/V2|²·RL/(4·Rs), from the available power and the load
      // power. For 50 Ω into 50 Ω with V2 = Vs/2, it is 6.02 − 6.02 = 0 dB. With an ideal source
      // or an open output it is just the voltage ratio.
      double loss = 20 * std::log10(static_cast<double>(std::abs(ref.source_over_output)));
      if (run.circuit->source_resistance > 0 && run.circuit->load_resistance)
        loss +=
            10 * std::log10(*run.circuit->load_resistance / (4 * run.circuit->source_resistance));
      EXPECT_NEAR(p.loss_db, loss, 1e-9);
      if (run.circuit->source_resistance > 0) {
        ASSERT_TRUE(p.has_return_loss);
        EXPECT_NEAR(p.return_loss_db, -20 * std::log10(static_cast<double>(std::abs(ref.gamma))),
                    1e-7);
      }
      // The delay against a central difference of the phase of Vs/V2.
      const long double h = w * 1e-7L;
      const long double phase_up = std::arg(Solve(*run.circuit, w + h).source_over_output);
      const long double phase_down = std::arg(Solve(*run.circuit, w - h).source_over_output);
      long double dphi = phase_up - phase_down;
      const long double pi = 3.14159265358979323846L;
      while (dphi > pi)
        dphi -= 2 * pi;
      while (dphi < -pi)
        dphi += 2 * pi;
      const double numeric = static_cast<double>(dphi / (2 * h));
      ASSERT_TRUE(p.has_group_delay);
      EXPECT_NEAR(p.group_delay_s, numeric, 1e-6 * std::fabs(numeric) + 1e-12);
    }
  }
}

// Uses 0.5 dB Ap, 40 dB As, Ws 3 and 50 Ω, with a 1 kHz cutoff, or a 1 kHz centre and 200 Hz
// bandwidth for the band forms. The notch frequencies in the tables below assume these numbers.
test_support::DesignRun SmallDesign(FilterForm form, Termination termination,
                                    Characteristic characteristic = Characteristic::WW) {
  std::map<Field, std::string> fields = {
      {Field::Ap, "0.5"}, {Field::As, "40"}, {Field::Ws, "3"}, {Field::Z, "50"}};
  if (IsBandForm(form)) {
    fields[Field::Fo] = "1k";
    fields[Field::Fb] = "200";
  } else {
    fields[Field::Fc] = "1k";
  }
  return RunDesign({form, characteristic, termination}, fields);
}

// Each entry places a zero at DC, at infinity or at the 1 kHz BEF notch. There the analysis must
// set the flag and give no group delay instead of returning an infinite loss.
TEST(AnalyzeLadder, TransmissionZerosAreFlaggedNotNumbers) {
  struct Zero {
    FilterForm form;
    Termination termination;
    double frequency;  // Hz; fo of the band forms is 1 kHz
  };
  const Zero zeros[] = {
      {FilterForm::HPF, Termination::RR, 0.0},       {FilterForm::HPF, Termination::ZeroR, 0.0},
      {FilterForm::LPF, Termination::RR, kInf},      {FilterForm::LPF, Termination::RI, kInf},
      {FilterForm::BPF, Termination::RR, 0.0},       {FilterForm::BPF, Termination::RI, kInf},
      {FilterForm::BEF, Termination::RR, 1000.0},    {FilterForm::BEF, Termination::RI, 1000.0},
      {FilterForm::BEF, Termination::ZeroR, 1000.0},
  };
  for (const Zero& z : zeros) {
    SCOPED_TRACE(std::string(FormText(z.form)) + " " + TerminationText(z.termination) + " at " +
                 std::to_string(z.frequency));
    const test_support::DesignRun run = SmallDesign(z.form, z.termination);
    ASSERT_TRUE(run.circuit.has_value());
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, z.frequency);
    EXPECT_TRUE(p.transmission_zero);
    EXPECT_FALSE(p.has_group_delay);
    // The input still has an impedance: a short or an open at these
    // frequencies reflects everything.
    if (run.circuit->source_resistance > 0) {
      ASSERT_TRUE(p.has_return_loss);
      EXPECT_NEAR(p.return_loss_db, 0.0, 1e-9);
    }
  }
}

// The notches of an elliptic band-pass ladder are the band-pass images of
// its prototype's transmission zeros, f = (ωz·fb ± sqrt(ωz²fb² + 4fo²))/2:
// frequencies where an arm of two resonators is open in the line or short
// to ground as a whole. They are among the plot's critical frequencies, and
// the analysis finds exact transmission zeros there.
TEST(AnalyzeLadder, TheNotchesOfArmsOfTwoResonatorsAreTransmissionZeros) {
  // The two images of a zero are geometric about fo, and their difference is ωz·fb. For example,
  // with ωz = 2, fb = 200 Hz and fo = 1 kHz, upper = (400 + √4.16e6)/2 ≈ 1219.8 Hz and lower =
  // 1e6/1219.8 ≈ 819.8 Hz.
  for (bool dual : {false, true}) {
    SCOPED_TRACE(dual ? "series LC to ground" : "parallel LC in the line");
    const test_support::DesignRun run =
        RunDesign({FilterForm::BPF, Characteristic::Elliptic, Termination::RR},
                  test_support::OverviewBandFields(), dual);
    ASSERT_TRUE(run.circuit.has_value());
    const EllipticCharacteristic c =
        EllipticDesign(run.state.prototype_order, run.state.ap, run.state.ws, EllipticEvenType::C);
    ASSERT_FALSE(c.transmission_zeros.empty());
    const std::vector<double> critical = CriticalFrequencies(*run.circuit, run.state);
    // The band forms keep their centre frequency in state.fc.
    const double fo = run.state.fc;
    const double fb = run.state.fb;
    for (double wz : c.transmission_zeros) {
      const double upper = (wz * fb + std::sqrt(wz * wz * fb * fb + 4 * fo * fo)) / 2;
      for (double f : {fo * fo / upper, upper}) {
        SCOPED_TRACE(f);
        // Finds the critical frequency nearest to the computed notch. The notch must be there
        // within 1e-12 relative, and analysing exactly that value must give a flagged zero.
        const auto at = std::min_element(critical.begin(), critical.end(), [f](double a, double b) {
          return std::fabs(a - f) < std::fabs(b - f);
        });
        ASSERT_NE(at, critical.end());
        EXPECT_NEAR(*at, f, 1e-12 * f);
        EXPECT_TRUE(AnalyzeLadder(*run.circuit, *at).transmission_zero);
        // One part per million to either side is no longer a zero but still exceeds 80 dB of loss.
        // This shows that only the exact frequency is flagged and that it lies at the bottom of a
        // steep notch.
        for (double side : {1 - 1e-6, 1 + 1e-6}) {
          const AnalysisPoint near = AnalyzeLadder(*run.circuit, f * side);
          ASSERT_FALSE(near.transmission_zero);
          EXPECT_GT(near.loss_db, 80);
          EXPECT_TRUE(near.has_group_delay);
        }
      }
    }
  }
}

TEST(AnalyzeLadder, NearAResonanceTheLossIsLargeButFinite) {
  const test_support::DesignRun run = SmallDesign(FilterForm::BEF, Termination::RR);
  ASSERT_TRUE(run.circuit.has_value());
  // One part per billion above the BEF notch, the loss must exceed 300 dB and still be a finite
  // number with a delay.
  const AnalysisPoint p = AnalyzeLadder(*run.circuit, 1000.0 * (1 + 1e-9));
  ASSERT_FALSE(p.transmission_zero);
  EXPECT_GT(p.loss_db, 300.0);
  EXPECT_TRUE(std::isfinite(p.loss_db));
  EXPECT_TRUE(p.has_group_delay);
}

// On the passband side, at 0 Hz or infinity, the equal-resistor ladders must show 0 dB of loss and
// either a match or more than 200 dB of return loss.
TEST(AnalyzeLadder, LimitsAtZeroAndInfinityOfThePassband) {
  // Equal resistors and the passband limit: no loss, no reflection.
  for (const auto& [form, f] :
       {std::pair{FilterForm::LPF, 0.0}, std::pair{FilterForm::HPF, kInf},
        std::pair{FilterForm::BEF, 0.0}, std::pair{FilterForm::BEF, kInf}}) {
    SCOPED_TRACE(FormText(form));
    const test_support::DesignRun run = SmallDesign(form, Termination::RR);
    ASSERT_TRUE(run.circuit.has_value());
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, f);
    ASSERT_FALSE(p.transmission_zero);
    EXPECT_NEAR(p.loss_db, 0.0, 1e-12);
    ASSERT_TRUE(p.has_return_loss);
    EXPECT_TRUE(p.matched || p.return_loss_db > 200);
  }
  // An open output: the source voltage itself.
  const test_support::DesignRun open = SmallDesign(FilterForm::LPF, Termination::RI);
  const AnalysisPoint dc = AnalyzeLadder(*open.circuit, 0.0);
  EXPECT_NEAR(dc.loss_db, 0.0, 1e-12);
  EXPECT_TRUE(dc.has_group_delay);
}

// Negative and NaN frequencies are rejected. So is a circuit with both an ideal source and an open
// output, because it has no resistance at either end.
TEST(AnalyzeLadder, RejectsFrequenciesAndCircuitsItCannotAnalyse) {
  const test_support::DesignRun run = SmallDesign(FilterForm::LPF, Termination::RR);
  EXPECT_THROW(AnalyzeLadder(*run.circuit, -1.0), std::invalid_argument);
  EXPECT_THROW(AnalyzeLadder(*run.circuit, NAN), std::invalid_argument);
  LadderCircuit nothing = *run.circuit;
  nothing.source_resistance = 0;
  nothing.load_resistance.reset();
  EXPECT_THROW(AnalyzeLadder(nothing, 1000.0), std::invalid_argument);
}

TEST(CheckSpecification, ALadderThatPassesNothingFailsEveryEdge) {
  // A series capacitor of 0 F: an open line at every frequency.
  const LadderCircuit open_line =
      Circuit(50, 50.0, {MakeArm(ArmPlacement::Series, ArmKind::Capacitor, 0, 0)});
  DesignState state;
  state.filter_form = FilterForm::LPF;
  state.ap = 0.5;
  state.as = 40;
  state.fc = 1000;
  state.fs = 2000;
  // The 0 F series capacitor blocks everything, so no passband maximum is found. Both LPF edges,
  // fc and fs, are reported as failing.
  const SpecificationCheck check = CheckSpecification(open_line, state);
  EXPECT_FALSE(check.maximum.found);
  EXPECT_FALSE(check.all_pass);
  ASSERT_EQ(check.edges.size(), 2u);
  EXPECT_FALSE(check.edges[0].pass);
  EXPECT_FALSE(check.edges[1].pass);
}

TEST(SweepFrequencies, EndsExactlyAndSpacesEvenly) {
  // Nine log points from 10 Hz to 1e5 Hz span four decades in eight steps, so each ratio is
  // 10^(1/2) = √10. The ends must be exact, not rounded products.
  const std::vector<double> log = SweepFrequencies(10, 1e5, 9, true);
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log.front(), 10.0);
  EXPECT_EQ(log.back(), 1e5);
  for (std::size_t i = 1; i < log.size(); ++i)
    EXPECT_NEAR(log[i] / log[i - 1], std::sqrt(10.0), 1e-12);
  const std::vector<double> lin = SweepFrequencies(100, 200, 5, false);
  // Linear steps are (200 − 100)/4 = 25 Hz.
  EXPECT_EQ(lin, (std::vector<double>{100, 125, 150, 175, 200}));
  EXPECT_EQ(SweepFrequencies(0, 10, 5, false), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  // A log sweep cannot start at 0. A sweep is also rejected for a negative start, an empty or
  // reversed range, or a single point.
  EXPECT_THROW(SweepFrequencies(0, 10, 5, true), std::invalid_argument);
  EXPECT_THROW(SweepFrequencies(-1, 10, 5, false), std::invalid_argument);
  EXPECT_THROW(SweepFrequencies(10, 10, 5, false), std::invalid_argument);
  EXPECT_THROW(SweepFrequencies(20, 10, 5, false), std::invalid_argument);
  EXPECT_THROW(SweepFrequencies(10, 20, 1, false), std::invalid_argument);
}

// Ladders of the largest order: the products of 400 arms span far more than
// the double range in the stopband.
class Order400 : public ::testing::TestWithParam<std::tuple<FilterForm, Characteristic>> {};

// Designs at a displayed order of 400 and sweeps three decades for LPF, or 500 to 2000 Hz for BPF.
// The loss must stay finite, be Ap-bounded in the passband, match the asymptotic characteristic in
// the stopband, and be Ap down at the passband edges.
TEST_P(Order400, SweepStaysFiniteAndMatchesTheCharacteristic) {
  // Named copies rather than a structured binding, which a lambda below
  // cannot capture before C++20 compilers caught up (clang 14).
  const FilterForm form = std::get<0>(GetParam());
  const Characteristic characteristic = std::get<1>(GetParam());
  DesignState state;
  state.filter_form = form;
  state.characteristic = characteristic;
  state.termination = Termination::RR;
  state.ap = 0.5;
  state.z = 50;
  state.fc = 1000;
  state.fb = 100;
  state.displayed_order = 400;
  MemorySeam seam;
  const std::optional<Synthesis> synthesis = ListLadder(state, seam);
  ASSERT_TRUE(synthesis.has_value());
  const LadderCircuit circuit = BuildLadderCircuit(state, synthesis->listing);
  const std::int32_t n = state.prototype_order;
  EXPECT_EQ(DisplayedOrder(circuit), 400);

  // The prototype frequency of f, and the loss the characteristic gives there.
  auto omega = [&](double f) {
    // This is the low-pass prototype frequency. For BPF it is |f² − fo²|/(f·fb); at f = 1100 Hz,
    // with fo = 1000 and fb = 100, that gives 210000/110000 ≈ 1.909.
    return form == FilterForm::LPF ? f / state.fc
                                   : std::fabs(f * f - state.fc * state.fc) / (f * state.fb);
  };
  // With Ap = 0.5 dB, ε² = 10^0.05 − 1 ≈ 0.122.
  const double eps2 = std::pow(10.0, state.ap / 10) - 1;
  auto expected = [&](double w) {
    if (characteristic == Characteristic::WW)
      return 10 * std::log10(eps2) + 20 * n * std::log10(w);  // ε²w^2n ≫ 1
    // This is the large-w form of 10·log10(ε²·T²), with T ≈ e^(n·acosh w)/2. Taking 20·log10 of
    // that gives 20·(n·acosh w − ln 2)/ln 10.
    return 10 * std::log10(eps2) + 20 * (n * std::acosh(w) - std::log(2.0)) / std::log(10.0);
  };

  const double start = form == FilterForm::LPF ? 1.0 : 500.0;
  const double stop = form == FilterForm::LPF ? 100e3 : 2000.0;
  const double reference = FindPassbandMaximum(circuit, state).loss_db;
  EXPECT_NEAR(reference, 0.0, 1e-6);
  for (double f : SweepFrequencies(start, stop, 1000, true)) {
    const AnalysisPoint p = AnalyzeLadder(circuit, f);
    ASSERT_FALSE(p.transmission_zero) << f;
    ASSERT_TRUE(std::isfinite(p.loss_db)) << f;
    ASSERT_TRUE(p.has_return_loss && (p.matched || std::isfinite(p.return_loss_db))) << f;
    ASSERT_TRUE(p.has_group_delay && std::isfinite(p.group_delay_s)) << f;
    const double w = omega(f);
    // Between w = 1 and 1.5 the asymptotic forms are not yet accurate to 1e-9, so those points are
    // only checked for being finite.
    if (w <= 1) {
      EXPECT_LE(p.loss_db - reference, state.ap + 1e-6) << f;
    } else if (w > 1.5) {
      const double want = expected(w);
      EXPECT_NEAR(p.loss_db, want, 1e-9 * want) << f;
    }
  }
  // Ap down at the passband edges.
  std::vector<double> edges = {state.fc};
  if (form == FilterForm::BPF) {
    const double r = std::sqrt(state.fb * state.fb + 4 * state.fc * state.fc);
    edges = {(r - state.fb) / 2, (r + state.fb) / 2};
  }
  for (double f : edges)
    EXPECT_NEAR(AnalyzeLadder(circuit, f).loss_db - reference, state.ap, 1e-6) << f;
  // Far out the loss is beyond 10^308 as a power ratio and still a number.
  const AnalysisPoint far = AnalyzeLadder(circuit, form == FilterForm::LPF ? 1e6 : 1e5);
  ASSERT_FALSE(far.transmission_zero);
  EXPECT_GT(far.loss_db, 3100);
}

// Four cases are produced, named by FormText followed by _WW or _TW.
INSTANTIATE_TEST_SUITE_P(LowAndBandPass, Order400,
                         ::testing::Combine(::testing::Values(FilterForm::LPF, FilterForm::BPF),
                                            ::testing::Values(Characteristic::WW,
                                                              Characteristic::TW)),
                         [](const auto& info) {
                           return std::string(FormText(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) == Characteristic::WW ? "_WW" : "_TW");
                         });

// Every order that a design can have, of every form and characteristic: the
// passband maximum is found at no negative frequency (its search once reached
// one for 26 orders and threw), and the passband edges are Ap down from it.
TEST(CheckSpecification, EveryOrderOfEveryFormIsApDownAtThePassbandEdges) {
  for (FilterForm form : {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF}) {
    for (Characteristic characteristic : {Characteristic::WW, Characteristic::TW}) {
      // Band forms have only even orders, from 2 to 400. LPF and HPF take every order from 1 to
      // 400.
      for (std::int32_t order = IsBandForm(form) ? 2 : 1; order <= 400;
           order += IsBandForm(form) ? 2 : 1) {
        SCOPED_TRACE(std::string(FormText(form)) + " " + CharacteristicText(characteristic) +
                     " order " + std::to_string(order));
        DesignState state;
        state.filter_form = form;
        state.characteristic = characteristic;
        state.termination = Termination::RR;
        state.ap = 0.5;
        state.as = 40;
        state.z = 50;
        state.fc = 1000;
        state.fs = form == FilterForm::HPF ? 900 : 1100;
        state.fb = 100;
        // These are the band edges geometric about fc with a difference of fb: fc2 ≈ 1051.25 Hz
        // and fc1 = fc²/fc2 ≈ 951.25 Hz. fs2 is the image of fs1 = 990 Hz, at about 1010.1 Hz.
        state.fc2 = (state.fb + std::sqrt(state.fb * state.fb + 4 * state.fc * state.fc)) / 2;
        state.fc1 = state.fc * state.fc / state.fc2;
        state.fs1 = 990;
        state.fs2 = state.fc * state.fc / state.fs1;
        state.displayed_order = order;
        MemorySeam seam;
        const std::optional<Synthesis> synthesis = ListLadder(state, seam);
        ASSERT_TRUE(synthesis.has_value());
        const LadderCircuit circuit = BuildLadderCircuit(state, synthesis->listing);
        SpecificationCheck check;
        // The check must not throw for any order. Its passband maximum must be found at a
        // non-negative frequency and be 0 dB within 1e-8, and each passband edge must be Ap down
        // from it within 1e-6.
        ASSERT_NO_THROW(check = CheckSpecification(circuit, state));
        ASSERT_TRUE(check.maximum.found);
        EXPECT_GE(check.maximum.frequency, 0.0);
        EXPECT_NEAR(check.maximum.loss_db, 0.0, 1e-8);
        for (const EdgeCheck& e : check.edges) {
          if (e.edge.passband) {
            EXPECT_NEAR(e.relative_loss_db, state.ap, 1e-6) << e.edge.name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarnel
