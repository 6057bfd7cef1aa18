// The ladder's arms as a two-port: the chain matrix at a frequency, with
// lossy parts, the loss it gives between the circuit's terminations, and the
// S-parameters against real port references.
//
// This is the lean path for work that evaluates many ladders at many
// frequencies (Monte Carlo trials, S-parameter export): no group delay and
// no return loss. AnalyzeLadder remains the reference for one point.
#pragma once

#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "filtertf/ladder_circuit.h"
#include "filtertf/ladder_kernel.h"

namespace quarnel {

// The chain (ABCD) matrix of the arms at angular frequency ω > 0 (finite),
// with impedances over r0 (see ChainMatrix).
ChainMatrix LadderChainMatrix(const LadderCircuit& circuit, double omega, double r0);

// The loss in dB of the circuit between its terminations at `frequency_hz`
// (0 and +infinity included), as AnalyzeLadder defines it; +infinity at a
// transmission zero. Throws std::invalid_argument as AnalyzeLadder does.
double LadderLossDb(const LadderCircuit& circuit, double frequency_hz);

// LadderLossDb for many frequencies of one circuit, through the SIMD kernel
// with the frequencies in its lanes. It refers to the circuit, which must
// outlive it.
class LossEvaluator {
 public:
  explicit LossEvaluator(const LadderCircuit& circuit);
  // Takes up a circuit again (for new part values).
  void Reload(const LadderCircuit& circuit);
  double LossDb(double frequency_hz) const;
  // The same at many frequencies (out[i] for frequencies[i]), bit for bit.
  // Throws std::invalid_argument when the sizes differ.
  void LossDb(std::span<const double> frequencies, std::span<double> out) const;

 private:
  const LadderCircuit* circuit_ = nullptr;
  std::optional<kernel::LadderKernel> kernel_;
  std::vector<double> group_;  // the circuit's parts in every lane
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
