// Narrow band-pass filters as coupled resonators: identical shunt resonators
// (one inductance for all, in parallel with its own tuning capacitor) joined
// by series coupling capacitors (top-C) or coupling inductors (top-L), with a
// series coupling of the same kind from each end resonator to the source and
// the load, both Z.
//
// The design starts from a normalized all-pole low-pass prototype and the
// band. The ladder is first derived as usual through admittance inverters
// (Matthaei, Young and Jones; Cohn): resonator slope parameters b, inverters
//   J01 = √(b·w/(g0·g1)),  J(k,k+1) = w·b/√(gk·gk+1),  J(n,n+1) = √(b·w/(gn·gn+1))
// with w = fb/fo, interior inverters realized as π-sections of the coupling
// element whose negative shunt parts are absorbed into the resonators, and
// each end inverter as the series coupling into the 1-Ω (normalized)
// termination with the susceptance it adds taken out of the end resonator.
// That is the textbook narrow-band approximation ("uncorrected"): the
// couplings' reactance changes across the band, and the edges drift from the
// specification as the band widens (by tens of dB at 30 % and order 10).
//
// Then the coupling and tuning values are corrected — Newton steps on the
// exact response of the ladder itself — until the band edges fc1 and fc2 lie
// exactly Ap below the passband maximum and the passband has the prototype's
// shape:
//
// - Prototypes whose inverter design reads the same from both ends (every
//   W-W and T-W prototype with R-R terminations, the even-order T-W with its
//   load ratio included: the end couplings transform both ends to Z) keep
//   that symmetry; the unknowns are the n + 1 values of one half, and the
//   characteristic function k = S11/S21 of the ladder is real and signed.
//   · Equal ripple: loss Ap at fc1, fc2 and at the n − 1 ripple valleys (the
//     interior extrema of k, found with the values); the n transmission
//     maxima are then at 0 dB by themselves (k changes sign between the
//     valleys). n + 1 equations for n + 1 unknowns.
//   · Monotonic (W-W): k equals the prototype's characteristic function at
//     the n + 1 frequencies mapped from ω' = cos(iπ/n), i = 0…n (the edges
//     among them): square again, and exact in the narrow-band limit.
// - Any other prototype (Bessel, Legendre, or unequal terminations that the
//   inverters leave unequal) has 2n + 1 unknowns; its passband shape is the
//   least-squares fit of the prototype's loss (dB) at 3n + 3 mapped
//   frequencies, with fc1 and fc2 held at Ap below the ladder's passband
//   maximum as exact constraints.
// The start of the correction is the same inverter design with the coupling
// dispersion taken into the frequency map (the resonators retuned to a
// shifted centre); when Newton steps from there do not converge, the band is
// widened step by step from a narrow one (continuation in bandwidth), and an
// inductance where that start cannot be built (near the lower limit) is
// reached in steps from one that works (continuation in inductance).
//
// Stopband. The couplings' reactance varies with frequency (capacitors
// couple more strongly above fo, inductors below), and the ladder has
// 2n + 1 transmission zeros at DC and one at infinity (top-C) or the reverse
// (top-L), not n and n of the exact band-pass transform. Far from the band
// the loss of a top-C ladder is therefore about 20·(n + 1)·log10(f/fo) dB
// below the transformed prototype's above fo and that much above it below
// fo; top-L the other way round. The loss on the weak side stays above the
// prototype's loss at the mapped frequency less that allowance
// (StopbandAllowanceDb), and on the strong side above the prototype's loss
// (checked over orders 1 to 20, bandwidths 0.5 % to 30 % and mapped
// frequencies from 1.05 to 30 times the prototype's edge; the tests hold it
// for a table of those and for their random designs). An order chosen for
// the prototype's As at Ws is sure to meet As at the weak stopband edge when
// the prototype's attenuation there exceeds As by the allowance; the actual
// shortfall is less (1.15 dB of the 1.22 dB allowed at fs2 of a 4-resonator
// top-C filter of 2 % bandwidth and Ws 3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/preferred_values.h"
#include "filtertf/real_filter.h"

namespace quarnel {

// What the correction holds besides the edges: equal ripple (T-W) or a
// monotonic passband (W-W, Bessel, Legendre).
enum class PassbandShape : std::uint8_t { Monotonic, EqualRipple };

// The shape of a characteristic: T-W is equal ripple, W-W monotonic.
PassbandShape PassbandShapeOf(Characteristic characteristic);

// The most resonators a coupled design takes.
inline constexpr int kMaxCoupledOrder = 20;

struct CoupledResonatorRequest {
  // The normalized low-pass prototype as the prototype modules return it:
  // form LPF, a source resistance (1 Ω) and a load resistance (R-R), arms
  // alternating series inductor and shunt capacitor (either first),
  // passband edge at ω = 1 rad/s where the loss is `ap` above the passband
  // maximum. Its order n (1…kMaxCoupledOrder) is the number of resonators.
  LadderCircuit prototype;
  PassbandShape shape = PassbandShape::Monotonic;
  double ap = 0;  // dB, > 0

  // The passband edges in Hz, 0 < fc1 < fc2; fo = √(fc1·fc2) and fb =
  // fc2 − fc1, as the band-pass transform has them (a band given as fo and
  // fb: BandEdgesFromCentre).
  double fc1 = 0;
  double fc2 = 0;
  double z = 0;  // Ω, source and load

  CouplingTopology topology = CouplingTopology::TopC;
  // The inductance of every resonator (H). Without it: the value whose
  // reactance at fo equals Z, L = Z/(2π·fo); when that value cannot be
  // used (see the refusals), one inside the range that can: the geometric
  // middle of the range (top-C), or twice its lower end (top-L, which has
  // no upper end), of the inverter design first and, if that fails too, of
  // the corrected design.
  std::optional<double> resonator_inductance;
};

// fc1 and fc2 of a band of width fb geometrically centred on fo.
struct BandEdges {
  double fc1 = 0;
  double fc2 = 0;
};
BandEdges BandEdgesFromCentre(double fo, double fb);

// The loss at fc1 and fc2 relative to the passband maximum (the least loss
// between them), minus Ap: 0 is an exact edge, positive an edge with too
// much loss.
struct EdgeErrors {
  double lower_db = 0;
  double upper_db = 0;
};

struct CoupledResonatorDesign {
  // Form BPF, source and load Z, arms from the source: coupling (series
  // Capacitor or Inductor), resonator (shunt ParallelLC), coupling, …,
  // coupling: 2n + 1 arms numbered 1, 2, … in that order (the listing
  // renumbers them). characteristic and prototype_order are the
  // prototype's.
  LadderCircuit circuit;
  double resonator_inductance = 0;  // H, as used
  bool inductance_defaulted = false;

  // The textbook inverter design at the same inductance, before the
  // correction, and its edge errors; absent when it cannot be built there
  // (an end inverter beyond what a series coupling can give). Where the
  // approximation breaks down its tuning capacitors may be negative.
  std::optional<LadderCircuit> uncorrected_circuit;
  std::optional<EdgeErrors> uncorrected;
  EdgeErrors corrected;
  // The largest loss between fc1 and fc2 relative to the passband maximum:
  // Ap for a corrected design (the valleys of equal ripple are at Ap).
  double passband_loss_db = 0;
  // Newton (or Levenberg-Marquardt) steps in all, continuations and failed
  // attempts included.
  int newton_iterations = 0;
  int continuation_steps = 0;  // 0 when the correction converged directly
};

// Why no ladder was made, with the inductances that would work.
enum class CoupledRefusalReason : std::uint8_t {
  // A tuning capacitor would be negative: the couplings absorbed from an
  // end resonator exceed its capacitance (top-C). `limit` is the largest
  // inductance that works.
  InductanceTooLarge,
  // An end coupling cannot reach the termination (the resonator's
  // admittance level is too high for a series coupling). `limit` is the
  // smallest inductance that works.
  InductanceTooSmall,
  // No resonator inductance works for this band, order and topology: the
  // correction converges, but every inductance leaves an end coupling
  // short or a tuning capacitor negative (interior resonators need
  // negative capacitors whatever the inductance once the couplings take
  // more than their share of the band).
  BandTooWide,
  // The correction found no ladder with exact edges and the prototype's
  // passband (the topology cannot hold a very small Ap over a wide band).
  NotConverged,
};

struct CoupledResonatorRefusal {
  CoupledRefusalReason reason = CoupledRefusalReason::NotConverged;
  CouplingTopology topology = CouplingTopology::TopC;
  // The inductance (H) named by the message, rounded to 5 significant
  // digits towards the values that work (it works itself); for the two
  // inductance reasons.
  std::optional<double> limit;
  double requested_inductance = 0;  // H
};

using CoupledResonatorOutcome = std::variant<CoupledResonatorDesign, CoupledResonatorRefusal>;

// The coupled-resonator ladder for the request, or the refusal. Throws
// std::invalid_argument for a request that breaks the rules above (a
// prototype that is not an R-R all-pole low-pass ladder, one whose loss at
// ω = 1 is not `ap` above its passband maximum within 1e-4 dB, EqualRipple
// for a prototype that is not, edges out of order, values that are not
// finite and positive); FloatError when a value leaves the double range in
// scaling. The design takes about 0.1 to 0.3 ms at order 10; a defaulted
// inductance that must move into the range, or a refusal (which finds the
// limits by bisection), a few ms.
CoupledResonatorOutcome DesignCoupledResonator(const CoupledResonatorRequest& request);

// The range of resonator inductances (H) that give a ladder for the request
// (its resonator_inductance is ignored); `largest` is absent when there is
// no upper limit (top-L). nullopt when none works. Each bound is found by
// bisection on the corrected design, so this costs a few dozen designs.
struct InductanceRange {
  double smallest = 0;
  std::optional<double> largest;
};
std::optional<InductanceRange> CoupledInductanceRange(const CoupledResonatorRequest& request);

// The normalized R-R low-pass prototype of order n for Ap (dB) that a
// coupled ladder of the characteristic (W-W, T-W, Bessel, Legendre) starts
// from: the element arrays of filtertf/synthesis.h for W-W and T-W (the
// even-order T-W with its own load), the prototype circuit of
// filtertf/approximations.h for the others. Throws std::invalid_argument
// for another characteristic or an order the prototype refuses.
LadderCircuit CoupledPrototype(Characteristic characteristic, int n, double ap);

// The request for the coupled ladder of n resonators of a band-pass
// specification: the R-R prototype of its characteristic for its Ap
// (CoupledPrototype, whose exceptions it passes on), the band of width fb
// about fo (spec.fc) and Z at both ends.
CoupledResonatorRequest CoupledRequestFor(const FilterSpec& spec, int n, CouplingTopology topology,
                                          std::optional<double> resonator_inductance);

// Names the parts of a designed coupled ladder as the listing shows them:
// the resonators numbered 1…n from the source, every coupling by the two
// resonators it joins, the source being 0 and the load n + 1 ("C 0-1",
// "C 1-2", …, "C n-(n+1)"; ladder_arm.h).
void NameCoupledArms(LadderCircuit& circuit);

// A coupled ladder (circuit.coupled set, its prototype the characteristic's
// R-R one of its order) built of parts of a preferred series: its resonator
// inductance rounded to one preferred value for all the resonators, the
// nearest one that the design takes (when the nearest is refused, the
// nearest on the side of the values that work), the ladder designed again
// around that inductance, and then each of its other parts rounded. A
// part's `exact` value is that of the ladder designed again (for the
// resonator inductors, the listed one). Throws std::invalid_argument when
// no preferred inductance near the listed one gives a ladder.
RoundedCircuit RoundCoupledCircuit(const LadderCircuit& circuit, PreferredSeries series);

// The message of a refusal, in the window's language (UTF-8).
std::string CoupledRefusalText(const CoupledResonatorRefusal& refusal);

// How far the coupled ladder's stopband may fall below the transformed
// prototype's at frequency f (Hz) for a design of n resonators centred on fo:
// 20·(n + 1)·|log10(f/fo)| on the weak side (above fo for top-C, below for
// top-L), 0 on the other.
double StopbandAllowanceDb(CouplingTopology topology, int n, double fo, double f);

// For a band-pass ladder of small fractional bandwidth the loss that lossy
// parts add at fo (MidbandLossAt in filtertf/real_filter.h) is about
// 4.343·Σg·fo/(fb·Q) dB.
//
// The inductor Q for which the dissipation at fo is `dissipation_db` (> 0)
// with capacitors of Q `capacitor_q`; nullopt when the capacitors alone
// dissipate that much or more.
std::optional<double> InductorQForMidbandLoss(const LadderCircuit& circuit, double fo,
                                              double dissipation_db, double capacitor_q);

// What a ladder built with lossy parts loses at fo, and the inductor Q (the
// capacitors keeping `capacitor_q`) for a loss of 1 dB in all there: the
// dissipation of 1 dB less what the lossless ladder loses at fo; absent when
// the lossless ladder loses 1 dB or more there, or the capacitors alone
// dissipate the rest. `circuit`'s own Q are ignored.
struct MidbandQuality {
  MidbandLoss loss;  // with the Q given
  std::optional<double> inductor_q_for_1db;
};
MidbandQuality MidbandQualityOf(const LadderCircuit& circuit, double fo, double inductor_q,
                                double capacitor_q);

}  // namespace quarnel
