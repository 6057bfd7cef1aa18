// The loss of a ladder at many points at once: the chain matrix carried
// over a group of lanes in SIMD registers, each lane with its own part
// values (the trials of a Monte Carlo) or its own frequency (a sweep of one
// circuit). The instruction set is chosen when the program runs (SSE4,
// AVX2, AVX-512 where the processor has them), so a build for baseline
// x86-64 uses what the machine offers.
//
// A lossless ladder is carried in real arithmetic: at jω the chain matrix
// of LC arms has A and D real, B and C imaginary. A lossy one is carried in
// complex arithmetic.
//
// The loss comes out as a key: a 64-bit integer that orders as the loss
// does, so that ranks and extremes are found without a logarithm, and
// LossDb turns the few keys that are wanted into dB. The arithmetic of a
// lane depends only on its own values, so a lane gives the same key bit for
// bit in any group, at any place and in any number of lanes.
//
// An arm kind is known in two places: KindParts here lists its parts (and
// PartValue reads them from an Arm), and ArmImmittance in ladder_kernel.cpp
// makes its immittance of theirs, for the vector paths and the careful path
// alike; WithArm there names every kind once to turn it into a constant.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "filtertf/ladder_circuit.h"

namespace quarnel {

// The chain (ABCD) matrix of arms at angular frequency ω > 0, with
// impedances over r0: m · 2^exponent. When an arm's immittance is infinite
// (a lossless resonator exactly at resonance), `infinite` is set and m is
// the limit of the matrix divided by that immittance.
struct ChainMatrix {
  std::complex<double> m[2][2];
  long exponent = 0;
  bool infinite = false;
};

namespace kernel {

// The instruction sets of the kernel, in order. The best that the
// processor runs is taken unless a lower one is asked for; a figure may
// differ between them in its last bits (multiply-adds are fused from AVX2
// on).
enum class InstructionSet : std::uint8_t { Portable, Sse4, Avx2, Avx512 };
InstructionSet ActiveInstructionSet();
// Takes at most `most` from now on (for comparisons); returns the one in use.
InstructionSet LimitInstructionSet(InstructionSet most);
const char* InstructionSetName(InstructionSet isa);

// The lanes of a group. A group holds, per part, its value in every lane
// and then its reciprocal in every lane.
inline constexpr int kGroupLanes = 8;

// A loss as an integer of the same order: below kWideKeyBase it is the bit
// pattern of |n|², n = Vs/V2 scaled as the loss's offset wants (exact);
// from kWideKeyBase on, |n|² beyond 2^1024 (losses above about 3000 dB) with
// a 35-bit significand. kTransmissionZeroKey is an infinite loss.
using LossKey = std::int64_t;
inline constexpr LossKey kWideKeyBase = LossKey{2047} << 52;
inline constexpr LossKey kTransmissionZeroKey = std::numeric_limits<LossKey>::max();

// What a part of an arm is.
enum class PartRole : std::uint8_t { Inductance, Capacitance };

inline constexpr std::array<PartRole, 1> kInductorParts = {PartRole::Inductance};
inline constexpr std::array<PartRole, 1> kCapacitorParts = {PartRole::Capacitance};
inline constexpr std::array<PartRole, 2> kResonatorParts = {PartRole::Inductance,
                                                            PartRole::Capacitance};
// An arm of two resonators: La, Ca (its series LC), then Lb, Cb (its
// parallel LC), as ForEachPart names them.
inline constexpr std::array<PartRole, 4> kTwoResonatorParts = {
    PartRole::Inductance, PartRole::Capacitance, PartRole::Inductance, PartRole::Capacitance};

// The parts of an arm of `kind`, in the order in which they are drawn.
constexpr std::span<const PartRole> KindParts(ArmKind kind) {
  switch (kind) {
    case ArmKind::Inductor:
      return kInductorParts;
    case ArmKind::Capacitor:
      return kCapacitorParts;
    case ArmKind::SeriesLC:
    case ArmKind::ParallelLC:
      return kResonatorParts;
    case ArmKind::ResonatorsInParallel:
    case ArmKind::ResonatorsInSeries:
      return kTwoResonatorParts;
  }
  return {};
}

// The value in H or F of the part at `index` of the arm's KindParts.
double PartValue(const Arm& arm, std::size_t index);

// One arm of the cascade: its kind, its place and where its parts start in
// a group (in parts).
struct KernelArm {
  ArmKind kind = ArmKind::Inductor;
  bool series = true;
  int first_part = 0;
};

// What the SIMD code needs of a circuit besides its part values.
struct KernelConstants {
  const KernelArm* arms = nullptr;
  int arm_count = 0;
  bool lossy = false;
  double gl = 0;  // r0 / RL (0 for an open output)
  double rn = 0;  // Rs / r0
  // 1/Q of the inductors and capacitors, and 1/(1/Q + j) of each.
  double l_loss = 0, c_loss = 0;
  double l_inverse_re = 0, l_inverse_im = -1;
  double c_inverse_re = 0, c_inverse_im = -1;
};

// A circuit's topology, terminations and Q, and its part values as the
// nominal ones. Throws std::invalid_argument as AnalyzeLadder does for a
// ladder without a resistive termination.
class LadderKernel {
 public:
  explicit LadderKernel(const LadderCircuit& circuit);
  // With the values normalized to another r0 (above 0), for CarefulChain
  // alone: the terminations need not be resistive.
  LadderKernel(const LadderCircuit& circuit, double r0);
  LadderKernel(const LadderKernel& other);
  LadderKernel& operator=(const LadderKernel& other);

  // The parts in draw order: arm by arm from the source, each arm's parts
  // as KindParts lists them.
  std::size_t PartCount() const { return part_roles_.size(); }
  PartRole Role(std::size_t part) const { return part_roles_[part]; }
  std::size_t ArmOfPart(std::size_t part) const { return part_arms_[part]; }
  // Normalized values of the circuit's parts: L/r0, C·r0.
  std::span<const double> NominalParts() const { return nominal_; }
  // The factor that normalizes a part of `role`: 1/r0 or r0.
  double Normalization(PartRole role) const;

  // The doubles of a group.
  std::size_t GroupSize() const { return 2 * part_roles_.size() * kGroupLanes; }
  // Puts normalized part values (PartCount of them) into a lane of a group.
  void SetLane(double* group, int lane, std::span<const double> parts) const;
  void SetLane(double* group, int lane, const double* parts) const;
  // Every lane of `group` from the nominal parts.
  void FillNominal(double* group) const;

  // keys[i·stride + lane] for every lane at angular frequency omega[i]
  // (above 0 and finite; inv_omega[i] = 1/omega[i]).
  void SweepKeys(const double* group, std::span<const double> omega,
                 std::span<const double> inv_omega, LossKey* keys, std::size_t stride) const;
  // keys[lane] at omega[lane] for the first `lanes` lanes.
  void PointKeys(const double* group, const double* omega, const double* inv_omega, int lanes,
                 LossKey* keys) const;

  // The chain matrix of the circuit with normalized part values `values`
  // (PartCount of them) at ω > 0 by the careful path: one frequency in
  // std::complex, with a division that avoids overflow, the limit of an
  // infinite immittance and a rescale after every arm. The kernel takes it
  // for the lanes that its vectors cannot hold.
  ChainMatrix CarefulChain(std::span<const double> values, double omega) const;

  // The loss in dB of a key; +infinity for kTransmissionZeroKey.
  double LossDb(LossKey key) const;
  // The key of a loss (+infinity a transmission zero), to a rounding.
  LossKey KeyOfLossDb(double loss_db) const;

 private:
  void Init(const LadderCircuit& circuit, double r0);
  void Link();

  std::vector<KernelArm> arms_;
  std::vector<PartRole> part_roles_;
  std::vector<std::size_t> part_arms_;
  std::vector<double> nominal_;
  KernelConstants constants_;
  double r0_ = 0;
  double offset_db_ = 0;
};

// For each lane of keys[row·kGroupLanes + lane]: the least key of the rows
// (the first row where it occurs), or kTransmissionZeroKey at row −1 where
// every key is that.
void LeastKeys(const LossKey* keys, std::size_t rows, LossKey* least, std::int64_t* row);

// The least and the greatest of keys (at least one).
void KeyRange(std::span<const LossKey> keys, LossKey& lo, LossKey& hi);

// The key of |n|² = norm · 4^e (norm above 0 and finite).
LossKey EncodeKey(double norm, std::int64_t e);

}  // namespace kernel
}  // namespace quarnel
