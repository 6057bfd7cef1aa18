// The ladder's arms as a two-port: the chain matrix at a frequency, with
// lossy parts, the loss it gives between the circuit's terminations, and the
// S-parameters against real port references.
//
// This is the lean path for work that evaluates many ladders at many
// frequencies (Monte Carlo trials, S-parameter export): no group delay and
// no return loss. AnalyzeLadder remains the reference for one point.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "filtertf/ladder_circuit.h"

namespace quarnel {

// The chain (ABCD) matrix of the arms at angular frequency ω > 0 (finite),
// with impedances over r0: m · 2^exponent. When an arm's immittance is
// infinite (a lossless resonator exactly at resonance), `infinite` is set
// and m is the limit of the matrix divided by that immittance.
struct ChainMatrix {
  std::complex<double> m[2][2];
  long exponent = 0;
  bool infinite = false;
};
ChainMatrix LadderChainMatrix(const LadderCircuit& circuit, double omega, double r0);

// The loss in dB of the circuit between its terminations at `frequency_hz`
// (0 and +infinity included), as AnalyzeLadder defines it; +infinity at a
// transmission zero. Throws std::invalid_argument as AnalyzeLadder does.
double LadderLossDb(const LadderCircuit& circuit, double frequency_hz);

// An arm with its values normalized to r0: L/r0 and C·r0 (l2 and c2 those of
// the parallel LC of an arm of two resonators).
struct PreparedArm {
  bool series = true;
  ArmKind kind = ArmKind::Inductor;
  double l = 0;
  double c = 0;
  double l2 = 0;
  double c2 = 0;
};

// LadderLossDb for many frequencies of one circuit: the values are
// normalized once. It refers to the circuit, which must outlive it.
class LossEvaluator {
 public:
  explicit LossEvaluator(const LadderCircuit& circuit);
  // Takes up a circuit again (for new part values).
  void Reload(const LadderCircuit& circuit);
  double LossDb(double frequency_hz) const;
  // The same at many frequencies (out[i] for frequencies[i]), bit for bit,
  // several at a time. Throws std::invalid_argument when the sizes differ.
  void LossDb(std::span<const double> frequencies, std::span<double> out) const;

 private:
  void LossDbLanes(const double* f, double* out) const;
  double LossFromChain(const ChainMatrix& c) const;

  const LadderCircuit* circuit_ = nullptr;
  std::vector<PreparedArm> arms_;
  bool resistive_source_ = false;
  double gl_ = 0;
  double rn_ = 0;
  double offset_db_ = 0;
  std::complex<double> kl_;
  std::complex<double> kc_;
};

// Port references for S-parameters: the source and load resistances; an
// ideal source (0 Ω) or an open output takes the design impedance Z.
struct PortReferences {
  double port1 = 0;  // Ω
  double port2 = 0;  // Ω
  bool port1_is_z = false;
  bool port2_is_z = false;
};
PortReferences LadderPortReferences(const LadderCircuit& circuit);

struct SParameters {
  double frequency = 0;  // Hz
  std::complex<double> s11, s21, s12, s22;
};

// S-parameters of the arms (power waves, real references z1 and z2 in Ω) at
// a frequency above 0. Throws std::invalid_argument for a frequency that is
// not finite and positive or a reference that is not.
SParameters LadderSParameters(const LadderCircuit& circuit, double frequency_hz, double z1,
                              double z2);

}  // namespace quarnel
