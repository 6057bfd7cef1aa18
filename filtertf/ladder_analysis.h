// AC analysis of a ladder circuit: loss, input return loss and group delay at
// a frequency, the passband maximum of a design and the check of its band
// edges against Ap and As.
//
// The ladder is a chain of 2×2 complex ABCD matrices, one per arm, with
// impedances normalized to the source resistance (or the load resistance for
// an ideal source). After every arm the running product is scaled by a power
// of two that brings its largest entry near 1, and the exponents are summed,
// so no order overflows. An arm whose immittance is infinite at the frequency
// (a series capacitor at 0 Hz, a parallel resonator in the line at its
// resonance, …) enters as the limit of its matrix divided by that immittance;
// it makes the transfer zero, which is reported by a flag, while the input
// return loss stays computable. A resonator within 32 units of rounding of
// its resonance (|ω²LC − 1| ≤ 32ε) is at it, and an immittance beyond the
// double range counts as infinite.
//
// The group delay is the analytic derivative −d(phase)/dω, carried through the
// chain beside the product (forward-mode differentiation), not a difference
// quotient.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"

namespace quarnel {

struct AnalysisPoint {
  double frequency = 0;  // Hz

  // Loss in dB against the lossless ideal: the available power of a
  // resistive source into a load resistor, or the source voltage for an
  // ideal source or an open output. Negative where a singly terminated
  // ladder rises above the source voltage. Meaningless when
  // transmission_zero is set.
  bool transmission_zero = false;
  double loss_db = 0;

  // Input return loss −20·log10|Γ| against the source resistance; only with
  // a resistive source. `matched` when Γ is exactly 0.
  bool has_return_loss = false;
  bool matched = false;
  double return_loss_db = 0;

  // Group delay in seconds; not available at a transmission zero, at an
  // infinite frequency, or where the derivative leaves the double range.
  bool has_group_delay = false;
  double group_delay_s = 0;
};

// Analysis at one frequency in Hz: 0 and +infinity give the limits of the
// ladder there. Throws std::invalid_argument for a negative or NaN frequency
// and for a circuit with neither a source nor a load resistance. The numbers
// it returns are always finite.
AnalysisPoint AnalyzeLadder(const LadderCircuit& circuit, double frequency_hz);

// A frequency sweep from `start` to `stop` (Hz) with `points` points,
// logarithmically or linearly spaced; the first and last points are exactly
// `start` and `stop`. A linear sweep may start at 0 Hz.
std::vector<double> SweepFrequencies(double start, double stop, int points, bool logarithmic);

// The frequencies that bound the passband and the stopband of the design,
// in the specification's fields (the completed specification).
struct BandEdge {
  const char* name = "";  // "fc", "fs", "fc1", "fc2", "fs1", "fs2"
  double frequency = 0;   // Hz
  bool passband = true;   // a passband edge (against Ap), else a stopband edge (against As)
};
std::vector<BandEdge> DesignBandEdges(const FilterSpec& spec);

// The frequencies (Hz) at which the design's prototype is at angular
// frequency `omega` (0 ≤ omega ≤ 1): below and above the centre for BPF and
// BEF; LPF and HPF have one, given twice.
std::array<double, 2> PrototypeToFrequencies(const FilterSpec& spec, double omega);

// The largest transfer in the passband, as its loss and where it occurs. It
// is the largest of the transfers at the ripple peaks that the
// characteristic puts in the passband (frequency 0 of the prototype for W-W)
// and at the band edges. A coarse scan over the passband (two points per
// ripple, at least 65) checks them; where it finds a clearly larger transfer,
// a golden-section search between the neighbours of its best point refines
// it. The cost is about n + 1 analyses per side of the band for order n.
struct PassbandMaximum {
  bool found = false;    // false when every point tried was a transmission zero
  double loss_db = 0;    // when found
  double frequency = 0;  // Hz; may be +infinity (HPF and BEF)
};
PassbandMaximum FindPassbandMaximum(const LadderCircuit& circuit, const FilterSpec& spec);

// Loss relative to the passband maximum at each band edge and over its
// side, against Ap (passband: loss ≤ Ap + tolerance) and As (stopband:
// loss ≥ As − tolerance). The side of an edge runs from it into its band:
// to DC or to infinite frequency, or to the centre of a BPF's passband or a
// BEF's stopband. Its worst point decides, the largest loss in a passband
// and the smallest in a stopband (an elliptic stopband dips between its
// notches): a scan of the side, even in the angle t of the prototype
// frequency ωe·cos t (passband) or ωe/cos t (stopband), then golden-section
// steps on the worst extrema it brackets. The edge itself is the worst
// point unless another is worse by more than 1e-9 dB, the rounding of equal
// ripples. W-W and T-W ladders are measured at their edges alone (see
// ChecksWholeSides). Without a passband maximum every edge fails.
inline constexpr double kCheckToleranceDb = 1e-6;

// The side of a band edge: the frequencies from the edge on into its band,
// parametrized by an angle t in [0, π/2] of the prototype frequency ω,
// ω = ωe·cos t in a passband and ω = ωe/cos t in a stopband (ωe the edge's
// own), which spaces equal ripples and the lobes of an elliptic stopband
// about evenly; t = 0 is the edge, t = π/2 the far end (0 Hz or infinity,
// or the centre of a BPF's passband or a BEF's stopband).
class BandEdgeSide {
 public:
  BandEdgeSide(const FilterSpec& spec, const BandEdge& edge);
  double Frequency(double t) const;

 private:
  FilterSpec spec_;
  BandEdge edge_;
  double omega_edge_ = 1;
  std::size_t branch_ = 0;
  bool below_ = false;
};
// Whether the check measures the whole side of each edge: for every
// characteristic but W-W and T-W, whose check (and Monte Carlo yield) stays
// that of their band edges alone, as it always was.
bool ChecksWholeSides(const FilterSpec& spec);
// The intervals of t in which the check scans a side, for the ladder's
// prototype order.
int SideScanIntervals(const FilterSpec& spec, std::int32_t prototype_order);
struct EdgeCheck {
  BandEdge edge;
  bool transmission_zero = false;  // at the edge
  double relative_loss_db = 0;     // at the edge; meaningless when transmission_zero
  double limit_db = 0;             // Ap or As
  bool pass = false;               // by the worst point
  // The worst point of the edge's side (frequency in Hz, may be 0 or
  // +infinity): the edge's own figures when the edge is the worst.
  double worst_frequency = 0;
  bool worst_transmission_zero = false;
  double worst_relative_loss_db = 0;
};
struct SpecificationCheck {
  PassbandMaximum maximum;
  std::vector<EdgeCheck> edges;
  bool all_pass = false;
};
SpecificationCheck CheckSpecification(const LadderCircuit& circuit, const FilterSpec& spec);

// The rule of the check at one band edge, given a passband maximum:
// `relative_db` is the edge's loss above it, `zero` a transmission zero there.
inline bool EdgePasses(const BandEdge& edge, bool zero, double relative_db,
                       const FilterSpec& spec) {
  return edge.passband ? !zero && relative_db <= spec.ap + kCheckToleranceDb
                       : zero || relative_db >= spec.as - kCheckToleranceDb;
}

}  // namespace quarnel
