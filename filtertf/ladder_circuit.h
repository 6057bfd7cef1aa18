// The circuit that an element listing describes: the arms of the ladder in
// order from the source, the source resistance and the load.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/ladder_arm.h"
#include "filtertf/synthesis.h"

namespace quarnel {

struct LadderCircuit {
  // What the ladder was made for; only descriptive.
  FilterForm form = FilterForm::LPF;
  Characteristic characteristic = Characteristic::WW;
  Termination termination = Termination::RR;
  std::int32_t prototype_order = 0;  // n; the ladder order shown is 2n for BPF and BEF

  double source_resistance = 0;           // Ω; 0 is an ideal voltage source
  std::optional<double> load_resistance;  // Ω; none is an open output
  std::vector<Arm> arms;                  // from the source to the load

  // The design's impedance Z (Ω): the port reference that S-parameters use
  // for an ideal source or an open output.
  double impedance = 0;

  // Unloaded Q of every inductor and of every capacitor, constant over
  // frequency: an inductor is R + jωL with R = ωL/Q, a capacitor G + jωC
  // with G = ωC/Q. Infinity (the default) is a lossless part.
  double inductor_q = std::numeric_limits<double>::infinity();
  double capacitor_q = std::numeric_limits<double>::infinity();

  // Set for a coupled-resonator ladder; absent for every other.
  std::optional<CoupledOrigin> coupled;
};

// True when some part of the circuit has a finite Q.
bool HasLosses(const LadderCircuit& circuit);

// The ladder of a listing: each line gives its arms in the order in which
// the ladder is drawn from the source. The ladder starts with a shunt arm
// when the prototype is shunt-first and the listing is neither dual nor
// reversed, otherwise with a series arm. LPF: series inductor, shunt
// capacitor; HPF: series capacitor, shunt inductor; BPF: one resonator per
// line, series LC in the line and parallel LC to ground, alternating; BEF:
// parallel LC in the line and series LC to ground, alternating. The source is
// `z` (0 for 0-R); the load is the listed load, else `z`, or open for R-∞.
LadderCircuit BuildLadderCircuit(const Listing& listing, FilterForm form,
                                 Characteristic characteristic, Termination termination,
                                 std::int32_t prototype_order, double z);

// The same for the specification that the listing was synthesized for.
LadderCircuit BuildLadderCircuit(const FilterSpec& spec, std::int32_t prototype_order,
                                 const Listing& listing);

// Displayed ladder order: n, or 2n for BPF and BEF.
std::int32_t DisplayedOrder(const LadderCircuit& circuit);

// Names used in texts: "series", "shunt", "L", "C", "series LC",
// "parallel LC", "series LC in parallel with parallel LC", "series LC in
// series with parallel LC". The selections' texts are those of their table
// (filtertf/filter_vocabulary.h).
const char* PlacementText(ArmPlacement placement);
const char* KindText(ArmKind kind);

// The arm's name without the part's letter: its number, and for a coupling
// "1-2" (ladder_arm.h).
std::string ArmId(const Arm& arm);

// Calls part(name, value) for every part of the arm, with `value` the
// arm's member (a reference, writable when the arm is), in the order the
// listing gives them: "L3" and "C3", for an arm of two resonators "L3a",
// "C3a" (its series LC), "L3b", "C3b" (its parallel LC), for a coupling
// "C1-2" or "L1-2".
template <typename ArmType, typename Part>
void ForEachPart(ArmType& arm, Part&& part) {
  const std::string number = ArmId(arm);
  if (HasTwoResonators(arm.kind)) {
    part("L" + number + "a", arm.inductance);
    part("C" + number + "a", arm.capacitance);
    part("L" + number + "b", arm.inductance2);
    part("C" + number + "b", arm.capacitance2);
    return;
  }
  if (HasInductor(arm.kind)) part("L" + number, arm.inductance);
  if (HasCapacitor(arm.kind)) part("C" + number, arm.capacitance);
}

// An arm of two resonators, a series LC (La, Ca) and a parallel LC (Lb, Cb),
// in parallel or in series, has the immittance
//   ResonatorsInParallel: Y = q(ω²) / (jωLb (1 − ω²LaCa))
//   ResonatorsInSeries:   Z = q(ω²) / (jωCa (1 − ω²LbCb))
// with q(x) = 1 − (LaCa + LbCb + LbCa)·x + LaCa·LbCb·x² = (1 − x·u1)(1 − x·u2):
// the arm as a whole is open (in parallel) or short (in series) where
// ω² = 1/u1 and ω² = 1/u2, which enclose the resonance of either resonator.
// The factors u1 ≥ u2 (s²), computed without cancellation; both 0 for
// another kind.
struct ResonatorPairFactors {
  double u1 = 0;
  double u2 = 0;
};
ResonatorPairFactors PairFactors(const Arm& arm);

// The frequencies (Hz) at which the arm's immittance is zero or infinite,
// besides 0 and infinity: the resonance of a resonator, the two of an arm of
// two resonators and those of the arm as a whole. Values whose product
// leaves the double range give none.
std::vector<double> ArmResonanceFrequencies(const Arm& arm);

}  // namespace quarnel
