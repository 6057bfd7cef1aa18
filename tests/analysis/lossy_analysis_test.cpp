// Lossy parts of constant Q: the analysis against closed forms, the lean
// two-port path against the full analysis, the S-parameters, and the
// midband loss.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/real_filter.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

using test_support::RunDesign;
using Complex = std::complex<double>;

LadderCircuit SingleArm(ArmPlacement placement, ArmKind kind, double l, double c, double rs,
                        double rl) {
  LadderCircuit circuit;
  circuit.source_resistance = rs;
  circuit.load_resistance = rl;
  circuit.impedance = rs;
  circuit.arms = {{placement, kind, l, c, 1}};
  return circuit;
}

// A single lossy part between a source resistor Rs and a load resistor RL.
//   In the line, impedance Z:  Vs/V2 = (Rs + Z + RL)/RL
//   To ground, admittance Y:   Vs/V2 = 1 + Rs·(1/RL + Y)
// with Z = ωL/QL + jωL (inductor) or 1/(ωC/QC + jωC) (capacitor) and
// Y = 1/Z. The loss against the available power is
//   20·log10|Vs/V2| − 10·log10(4·Rs/RL).
TEST(LossyAnalysis, SinglePartBetweenResistorsMatchesTheClosedForm) {
  const double rs = 50;
  const double rl = 120;
  const double l = 2.2e-6;
  const double c = 470e-12;
  const double ql = 80;
  const double qc = 300;
  for (double f : {1e3, 1e5, 1e6, 4.9e6, 1e7, 1e8}) {
    const double w = kTwoPi * f;
    const Complex zl(w * l / ql, w * l);
    const Complex zc = 1.0 / Complex(w * c / qc, w * c);
    const struct {
      const char* name;
      ArmPlacement placement;
      ArmKind kind;
      Complex ratio;
    } cases[] = {
        {"series L", ArmPlacement::Series, ArmKind::Inductor, (rs + zl + rl) / rl},
        {"series C", ArmPlacement::Series, ArmKind::Capacitor, (rs + zc + rl) / rl},
        {"shunt L", ArmPlacement::Shunt, ArmKind::Inductor, 1.0 + rs * (1.0 / rl + 1.0 / zl)},
        {"shunt C", ArmPlacement::Shunt, ArmKind::Capacitor, 1.0 + rs * (1.0 / rl + 1.0 / zc)},
        {"series LC", ArmPlacement::Series, ArmKind::SeriesLC, (rs + zl + zc + rl) / rl},
        {"shunt parallel LC", ArmPlacement::Shunt, ArmKind::ParallelLC,
         1.0 + rs * (1.0 / rl + 1.0 / zl + 1.0 / zc)},
        {"series parallel LC", ArmPlacement::Series, ArmKind::ParallelLC,
         (rs + 1.0 / (1.0 / zl + 1.0 / zc) + rl) / rl},
        {"shunt series LC", ArmPlacement::Shunt, ArmKind::SeriesLC,
         1.0 + rs * (1.0 / rl + 1.0 / (zl + zc))},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(f));
      LadderCircuit circuit = SingleArm(k.placement, k.kind, l, c, rs, rl);
      circuit.inductor_q = ql;
      circuit.capacitor_q = qc;
      const double expected = 20 * std::log10(std::abs(k.ratio)) - 10 * std::log10(4 * rs / rl);
      const AnalysisPoint p = AnalyzeLadder(circuit, f);
      ASSERT_FALSE(p.transmission_zero);
      EXPECT_NEAR(p.loss_db, expected, 1e-10);
      EXPECT_NEAR(LadderLossDb(circuit, f), expected, 1e-10);
      // The input impedance from the same ratio: Vs/V2 = (Rs + Zin)/RL in
      // the line, 1 + Rs/Zin to ground.
      const Complex zin =
          k.placement == ArmPlacement::Series ? k.ratio * rl - rs : rs / (k.ratio - 1.0);
      const double gamma = std::abs((zin - rs) / (zin + rs));
      ASSERT_TRUE(p.has_return_loss);
      EXPECT_NEAR(p.return_loss_db, -20 * std::log10(gamma), 1e-8);
    }
  }
}

// The group delay of lossy arms is the analytic derivative: it matches the
// phase of S21 differentiated numerically.
TEST(LossyAnalysis, GroupDelayMatchesTheNumericalPhaseSlope) {
  const std::map<Field, std::string> band = {{Field::Ap, "0.5"}, {Field::As, "40"},
                                             {Field::Ws, "3"},   {Field::Fo, "1k"},
                                             {Field::Fb, "200"}, {Field::Z, "75"}};
  for (FilterForm form : {FilterForm::BPF, FilterForm::BEF, FilterForm::LPF, FilterForm::HPF}) {
    std::map<Field, std::string> fields = band;
    if (!IsBandForm(form))
      fields = {{Field::Ap, "0.5"},
                {Field::As, "40"},
                {Field::Ws, "2"},
                {Field::Fc, "1k"},
                {Field::Z, "75"}};
    const test_support::DesignRun run =
        RunDesign({form, Characteristic::TW, Termination::RR}, fields);
    ASSERT_TRUE(run.circuit.has_value());
    LadderCircuit circuit = *run.circuit;
    const PortReferences refs = LadderPortReferences(circuit);
    for (double q : {std::numeric_limits<double>::infinity(), 60.0}) {
      circuit.inductor_q = q;
      circuit.capacitor_q = 4 * q;
      for (double f : {300.0, 870.0, 1000.0, 1130.0, 2500.0}) {
        SCOPED_TRACE(std::string(FormText(form)) + " " + std::to_string(f) + " Q " +
                     std::to_string(q));
        const AnalysisPoint p = AnalyzeLadder(circuit, f);
        if (std::isinf(q) && p.transmission_zero) continue;  // the lossless BEF at fo
        ASSERT_TRUE(p.has_group_delay);
        const double h = f * 1e-6;
        const auto phase = [&](double x) {
          return std::arg(LadderSParameters(circuit, x, refs.port1, refs.port2).s21);
        };
        double d = phase(f + h) - phase(f - h);
        if (d > M_PI) d -= 2 * M_PI;
        if (d < -M_PI) d += 2 * M_PI;
        const double numeric = -d / (kTwoPi * 2 * h);
        EXPECT_NEAR(p.group_delay_s, numeric, 1e-6 * std::fabs(numeric) + 1e-12);
      }
    }
  }
}

// Designs of every form and termination, lossless and lossy: the lean
// path and its four-at-a-time form against AnalyzeLadder.
TEST(LossyAnalysis, LeanPathAgreesWithTheFullAnalysis) {
  const std::map<Field, std::string> low = {{Field::Ap, "0.5"},
                                            {Field::As, "60"},
                                            {Field::Ws, "1.5"},
                                            {Field::Fc, "1k"},
                                            {Field::Z, "50"}};
  const std::map<Field, std::string> band = {{Field::Ap, "0.5"}, {Field::As, "40"},
                                             {Field::Ws, "3"},   {Field::Fo, "1k"},
                                             {Field::Fb, "200"}, {Field::Z, "75"}};
  const std::vector<double> f = SweepFrequencies(10, 1e5, 203, true);
  for (FilterForm form : {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF}) {
    for (Termination term : {Termination::RR, Termination::RI, Termination::ZeroR}) {
      const test_support::DesignRun run =
          RunDesign({form, Characteristic::TW, term}, IsBandForm(form) ? band : low);
      ASSERT_TRUE(run.circuit.has_value());
      for (double q : {std::numeric_limits<double>::infinity(), 40.0}) {
        SCOPED_TRACE(std::string(FormText(form)) + " " + TerminationText(term) + " Q " +
                     std::to_string(q));
        LadderCircuit circuit = *run.circuit;
        circuit.inductor_q = q;
        circuit.capacitor_q = 3 * q;
        const LossEvaluator evaluator(circuit);
        std::vector<double> batch(f.size());
        evaluator.LossDb(f, batch);
        for (std::size_t i = 0; i < f.size(); ++i) {
          const AnalysisPoint p = AnalyzeLadder(circuit, f[i]);
          const double lean = evaluator.LossDb(f[i]);
          EXPECT_EQ(batch[i], lean) << f[i];  // bit for bit
          if (p.transmission_zero) {
            EXPECT_TRUE(std::isinf(lean) || lean > 300) << f[i];
          } else {
            EXPECT_NEAR(lean, p.loss_db, 1e-9 * std::max(1.0, std::fabs(p.loss_db))) << f[i];
          }
        }
      }
    }
  }
}

TEST(LossyAnalysis, SParametersOfLosslessAndLossyLadders) {
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.5"},
                                                                         {Field::As, "40"},
                                                                         {Field::Ws, "3"},
                                                                         {Field::Fo, "1k"},
                                                                         {Field::Fb, "200"},
                                                                         {Field::Z, "75"}});
  ASSERT_TRUE(run.circuit.has_value());
  LadderCircuit lossy = *run.circuit;
  lossy.inductor_q = 50;
  lossy.capacitor_q = 200;
  const PortReferences refs = LadderPortReferences(lossy);
  EXPECT_EQ(refs.port1, 75);
  EXPECT_EQ(refs.port2, *lossy.load_resistance);
  for (double f : {200.0, 950.0, 1000.0, 1070.0, 5000.0}) {
    const SParameters s = LadderSParameters(*run.circuit, f, refs.port1, refs.port2);
    // Lossless: |S11|² + |S21|² = 1 = |S22|² + |S12|²; reciprocal: S12 = S21.
    EXPECT_NEAR(std::norm(s.s11) + std::norm(s.s21), 1.0, 1e-12) << f;
    EXPECT_NEAR(std::norm(s.s22) + std::norm(s.s12), 1.0, 1e-12) << f;
    EXPECT_EQ(s.s12, s.s21);
    // |S21| is the loss; |S11| the return loss.
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, f);
    EXPECT_NEAR(-20 * std::log10(std::abs(s.s21)), p.loss_db, 1e-9) << f;
    if (!p.matched) {
      EXPECT_NEAR(-20 * std::log10(std::abs(s.s11)), p.return_loss_db, 1e-6) << f;
    }
    const SParameters t = LadderSParameters(lossy, f, refs.port1, refs.port2);
    EXPECT_LT(std::norm(t.s11) + std::norm(t.s21), 1.0) << f;  // the parts absorb power
    EXPECT_LT(std::norm(t.s22) + std::norm(t.s12), 1.0) << f;
  }
  EXPECT_THROW(LadderSParameters(lossy, 0, 75, 75), std::invalid_argument);
  EXPECT_THROW(LadderSParameters(lossy, 1e3, 0, 75), std::invalid_argument);
}

TEST(LossyAnalysis, MidbandLossIsWhatTheLossesAdd) {
  const std::map<Field, std::string> band = {{Field::Ap, "0.5"}, {Field::As, "40"},
                                             {Field::Ws, "3"},   {Field::Fo, "1k"},
                                             {Field::Fb, "100"}, {Field::Z, "50"}};
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR}, band);
  ASSERT_TRUE(run.circuit.has_value());
  EXPECT_DOUBLE_EQ(MidbandFrequency(run.state), run.state.fc);
  const MidbandLoss none = ComputeMidbandLoss(*run.circuit, run.state);
  EXPECT_NEAR(none.added_db, 0, 1e-12);
  LadderCircuit lossy = *run.circuit;
  lossy.inductor_q = 100;
  const MidbandLoss m = ComputeMidbandLoss(lossy, run.state);
  // The loss that QL 100 adds at fo, worked out by hand. Ap 0.5, As 40,
  // Ws 3 need a 4th-order equal-ripple prototype (acosh(286.3)/acosh(3) =
  // 3.60), whose element values from the closed form (β = ln coth(Ap/17.37),
  // γ = sinh(β/8), g1 = 2a1/γ, gk = 4a(k-1)a(k)/(b(k-1)g(k-1))) are
  //   g1..g4 = 1.670306, 1.192565, 2.366115, 0.841864, g5 = coth²(β/4) = 1.984056.
  // The band-pass transform with Δω = 2π·100 and ω0 = 2π·1k turns each gk
  // into a resonator: in the line L = gk·Z/Δω with C resonating at ω0; to
  // ground C = gk/(Z·Δω) with L resonating at ω0. Each inductor gets the
  // series R = ω0·L/Q. The chain of the four arms at ω0 from 50 Ω to a load
  // of g5·50 Ω (line arm first) or 50 Ω/g5 (ground arm first) gives, either
  // way, 2.906421 dB against the available power, 0.5 dB without the
  // resistors: 2.406421 dB added. (The narrow-band estimate
  // 4.343·Σg·(fo/fb)/Q gives 2.64 dB.)
  EXPECT_NEAR(m.added_db, 2.406421, 1e-4);
  EXPECT_NEAR(m.loss_db, AnalyzeLadder(lossy, m.frequency).loss_db, 1e-9);
  EXPECT_NEAR(m.added_db, m.loss_db - m.lossless_loss_db, 1e-12);

  DesignState s;
  s.filter_form = FilterForm::LPF;
  s.fc = 1000;
  EXPECT_DOUBLE_EQ(MidbandFrequency(s), 500);
  s.filter_form = FilterForm::HPF;
  EXPECT_DOUBLE_EQ(MidbandFrequency(s), 2000);
  s.filter_form = FilterForm::BEF;
  s.fb = 200;
  const double f = MidbandFrequency(s);
  EXPECT_NEAR(f * s.fb / (s.fc * s.fc - f * f), 0.5, 1e-12);  // the prototype at 1/2
}

}  // namespace
}  // namespace quarnel
