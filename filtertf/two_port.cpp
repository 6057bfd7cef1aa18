/*
 * Evaluates a ladder circuit as a two-port: its chain matrix, its loss in dB and its S-parameters.
 * LossEvaluator builds a kernel from the circuit once, fills `group_` with the nominal parts, then
 * evaluates frequencies in groups of `kGroupLanes` lanes. 0 Hz and infinity bypass the kernel and
 * go to AnalyzeLadder. The evaluator keeps a pointer to the circuit, so Reload must follow any
 * change to it. LadderSParameters takes the chain matrix normalized to z1 and converts it with r =
 * z2/z1.
 */
#include "filtertf/two_port.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/math_constants.h"
#include "filtertf/ladder_analysis.h"

namespace quarnel {
namespace {

using Complex = std::complex<double>;

// 0 Hz and infinity, where the kernel's arithmetic has no place: the full
// analysis takes its limits.
bool OutsideKernel(double frequency_hz) {
  return frequency_hz == 0 || std::isinf(frequency_hz);
}

}  // namespace

ChainMatrix LadderChainMatrix(const LadderCircuit& circuit, double omega, double r0) {
  if (!(omega > 0) || !std::isfinite(omega))
    throw std::invalid_argument("the chain matrix needs a finite frequency above 0");
  const kernel::LadderKernel k(circuit, r0);
  return k.CarefulChain(k.NominalParts(), omega);
}

LossEvaluator::LossEvaluator(const LadderCircuit& circuit) {
  Reload(circuit);
}

void LossEvaluator::Reload(const LadderCircuit& circuit) {
  circuit_ = &circuit;
  // The kernel is rebuilt first, because `group_` is sized from its GroupSize before FillNominal
  // writes into it.
  kernel_.emplace(circuit);
  group_.resize(kernel_->GroupSize());
  kernel_->FillNominal(group_.data());
}

double LossEvaluator::LossDb(double frequency_hz) const {
  double out = 0;
  LossDb(std::span<const double>(&frequency_hz, 1), std::span<double>(&out, 1));
  return out;
}

void LossEvaluator::LossDb(std::span<const double> frequencies, std::span<double> out) const {
  using kernel::kGroupLanes;
  if (out.size() != frequencies.size()) throw std::invalid_argument("one loss per frequency");
  for (std::size_t first = 0; first < frequencies.size(); first += kGroupLanes) {
    // The last group may be short: with 5 frequencies and a group of 4 lanes, the second group has
    // lanes = 1.
    const int lanes =
        static_cast<int>(std::min<std::size_t>(kGroupLanes, frequencies.size() - first));
    double omega[kGroupLanes];
    double inv_omega[kGroupLanes];
    for (int k = 0; k < kGroupLanes; ++k) {
      // Lanes past the input repeat its last frequency, so every lane the kernel reads holds a
      // checked value; only the first `lanes` results are stored.
      const double f = frequencies[first + static_cast<std::size_t>(std::min(k, lanes - 1))];
      // Written as !(f >= 0) so that NaN is refused along with negative values.
      if (!(f >= 0)) throw std::invalid_argument("frequency must be 0 or positive");
      // 0 and infinity get ω = 1 only to keep the kernel's arithmetic finite; their results are
      // replaced below.
      omega[k] = OutsideKernel(f) ? 1.0 : kTwoPi * f;
      inv_omega[k] = 1.0 / omega[k];
    }
    kernel::LossKey keys[kGroupLanes];
    kernel_->PointKeys(group_.data(), omega, inv_omega, lanes, keys);
    for (int k = 0; k < lanes; ++k) {
      const std::size_t i = first + static_cast<std::size_t>(k);
      if (OutsideKernel(frequencies[i])) {
        const AnalysisPoint p = AnalyzeLadder(*circuit_, frequencies[i]);
        // At 0 Hz or infinity a transmission zero is reported as infinite loss rather than the
        // analysis's loss_db.
        out[i] = p.transmission_zero ? std::numeric_limits<double>::infinity() : p.loss_db;
      } else {
        out[i] = kernel_->LossDb(keys[k]);
      }
    }
  }
}

double LadderLossDb(const LadderCircuit& circuit, double frequency_hz) {
  return LossEvaluator(circuit).LossDb(frequency_hz);
}

PortReferences LadderPortReferences(const LadderCircuit& circuit) {
  PortReferences refs;
  // A source resistance of 0 (or NaN) counts as an ideal source, referenced to the design
  // impedance.
  refs.port1_is_z = !(circuit.source_resistance > 0);
  refs.port1 = refs.port1_is_z ? circuit.impedance : circuit.source_resistance;
  // An empty load_resistance means an open output.
  refs.port2_is_z = !circuit.load_resistance;
  refs.port2 = refs.port2_is_z ? circuit.impedance : *circuit.load_resistance;
  return refs;
}

SParameters LadderSParameters(const LadderCircuit& circuit, double frequency_hz, double z1,
                              double z2) {
  if (!(frequency_hz > 0) || !std::isfinite(frequency_hz))
    throw std::invalid_argument("S-parameters need a finite frequency above 0");
  if (!(z1 > 0) || !(z2 > 0) || !std::isfinite(z1) || !std::isfinite(z2))
    throw std::invalid_argument("port references must be positive resistances");
  // Normalized to z1: with A, B/z1, C·z1, D and r = z2/z1,
  //   Δ   = A·r + B + C·r + D
  //   S11 = (A·r + B − C·r − D)/Δ      S22 = (−A·r + B − C·r + D)/Δ
  //   S21 = 2·sqrt(r)/Δ                S12 = 2·sqrt(r)·(AD − BC)/Δ
  // (B and C normalized; AD − BC = 1 for the reciprocal ladder.)
  const ChainMatrix c = LadderChainMatrix(circuit, kTwoPi * frequency_hz, z1);
  const double r = z2 / z1;
  const Complex a = c.m[0][0];
  const Complex b = c.m[0][1];
  const Complex cc = c.m[1][0];
  const Complex d = c.m[1][1];
  const Complex delta = a * r + b + cc * r + d;
  SParameters s;
  s.frequency = frequency_hz;
  s.s11 = (a * r + b - cc * r - d) / delta;
  s.s22 = (-a * r + b - cc * r + d) / delta;
  if (c.infinite) {
    s.s21 = s.s12 = 0;  // the true Δ is infinitely large
  } else {
    // 2·sqrt(r)/(Δ·2^e); the ladder is reciprocal, so S12 = S21.
    const Complex t = 2.0 * std::sqrt(r) / delta;
    // The matrix carries a binary exponent; ldexp undoes it, and the clamp keeps the int
    // conversion in range, beyond which ldexp would overflow or underflow anyway.
    const int e = static_cast<int>(std::clamp(-c.exponent, -4000L, 4000L));
    s.s21 = {std::ldexp(t.real(), e), std::ldexp(t.imag(), e)};
    s.s12 = s.s21;
  }
  return s;
}

}  // namespace quarnel
