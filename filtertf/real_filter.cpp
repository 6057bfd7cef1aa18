/*
 * Checks the options of a buildable filter, builds its circuit and measures at one frequency how
 * much finite Q adds to the ladder's loss. MakeRealCircuit rounds first and sets Q afterwards, so
 * both branches carry the options' Q; MidbandLossAt analyses the circuit and a lossless copy of it
 * at the same frequency.
 */
#include "filtertf/real_filter.h"

#include <charconv>
#include <cmath>

#include "filtertf/ladder_analysis.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

// The shortest text that reads back as v, in any locale.
std::string Figure(double v) {
  char text[40];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

}  // namespace

const char* DistributionName(ToleranceDistribution distribution) {
  return distribution == ToleranceDistribution::Uniform ? "uniform" : "normal";
}

std::optional<std::string> RealFilterOptionsError(const RealFilterOptions& o) {
  auto q_error = [](const char* what, double q) -> std::optional<std::string> {
    // Besides NaN, !(q > 0) rejects 0 and negative values, while infinity passes as a lossless
    // part.
    if (std::isnan(q) || !(q > 0))
      return std::string("the ") + what + " Q must be above 0, got " + Figure(q);
    return std::nullopt;
  };
  auto tol_error = [](const char* what, double tol) -> std::optional<std::string> {
    // The message shows the fraction as a percentage: a tolerance of 1.5 prints "150 %".
    if (std::isnan(tol) || tol < 0 || tol > 1)
      return std::string("the ") + what + " tolerance must lie from 0 to 100 %, got " +
             Figure(100 * tol) + " %";
    return std::nullopt;
  };
  // The checks run in this order and only the first failure is returned.
  if (auto e = q_error("inductor", o.q_inductor)) return e;
  if (auto e = q_error("capacitor", o.q_capacitor)) return e;
  if (auto e = tol_error("inductor", o.tol_inductor)) return e;
  if (auto e = tol_error("capacitor", o.tol_capacitor)) return e;
  if (o.trials < 0 || o.trials > kMaxTrials)
    return "the number of trials must lie from 1 to " + std::to_string(kMaxTrials) + ", got " +
           std::to_string(o.trials);
  return std::nullopt;
}

RealCircuit MakeRealCircuit(const LadderCircuit& listed, const RealFilterOptions& options) {
  RealCircuit real;
  if (options.series) {
    RoundedCircuit rounded = RoundCircuit(listed, *options.series);
    real.circuit = std::move(rounded.circuit);
    real.rounded = std::move(rounded.parts);
  } else {
    real.circuit = listed;
  }
  real.circuit.inductor_q = options.q_inductor;
  real.circuit.capacitor_q = options.q_capacitor;
  return real;
}

double MidbandFrequency(const FilterSpec& s) {
  // The centre fo of a BPF; elsewhere where the prototype is at half its
  // edge: fc/2 (LPF), 2·fc (HPF), below the stopband (BEF).
  return s.filter_form == FilterForm::BPF ? s.fc : PrototypeToFrequencies(s, 0.5)[0];
}

MidbandLoss ComputeMidbandLoss(const LadderCircuit& circuit, const FilterSpec& spec) {
  return MidbandLossAt(circuit, MidbandFrequency(spec));
}

MidbandLoss MidbandLossAt(const LadderCircuit& circuit, double frequency) {
  MidbandLoss m;
  m.frequency = frequency;
  LadderCircuit lossless = circuit;
  // Infinite Q in both kinds of part gives the lossless reference, while `circuit` itself is
  // analysed with whatever Q it carries.
  lossless.inductor_q = lossless.capacitor_q = std::numeric_limits<double>::infinity();
  m.loss_db = LadderLossDb(circuit, m.frequency);
  m.lossless_loss_db = LadderLossDb(lossless, m.frequency);
  // For a loss of 1.2 dB with finite Q and 0.3 dB without, added_db is 0.9 dB.
  m.added_db = m.loss_db - m.lossless_loss_db;
  return m;
}

}  // namespace quarnel
