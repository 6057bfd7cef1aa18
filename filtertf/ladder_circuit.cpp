/*
 * Builds the LadderCircuit that a listing describes and supplies the names and resonances used to
 * show and analyse its arms. A listing of arms is copied as it stands; otherwise each listing row
 * becomes arms in order from the source. For LPF and HPF a row gives one series element and one
 * shunt element. For BPF and BEF a row gives one LC resonator, with series and shunt placements
 * alternating. The source and load resistances come from the termination and the design impedance.
 * PairFactors gives the two overall factors of an arm of two resonators, and
 * ArmResonanceFrequencies turns these and the single resonances into frequencies.
 */
#include "filtertf/ladder_circuit.h"

#include <cmath>
#include <stdexcept>

#include "common/math_constants.h"

namespace quarnel {
namespace {

// Only an Inductor kind stores `value` in inductance; every other kind stores it in capacitance.
// The fields of the second resonator stay 0.
Arm SingleElement(ArmPlacement placement, ArmKind kind, double value, int number) {
  Arm arm;
  arm.placement = placement;
  arm.kind = kind;
  (kind == ArmKind::Inductor ? arm.inductance : arm.capacitance) = value;
  arm.number = number;
  return arm;
}

// LPF and HPF: a line holds the series element and the shunt element of one
// section; either may be absent.
void AddSection(LadderCircuit& circuit, const ListingRow& row, bool series_first) {
  // Any form other than LPF is treated as HPF here: the series element is the row's capacitor and
  // the shunt element is its inductor.
  const bool lpf = circuit.form == FilterForm::LPF;
  const std::optional<double>& series_value = lpf ? row.inductance : row.capacitance;
  const std::optional<double>& shunt_value = lpf ? row.capacitance : row.inductance;
  const ArmKind series_kind = lpf ? ArmKind::Inductor : ArmKind::Capacitor;
  const ArmKind shunt_kind = lpf ? ArmKind::Capacitor : ArmKind::Inductor;
  auto add_series = [&] {
    if (series_value)
      circuit.arms.push_back(
          SingleElement(ArmPlacement::Series, series_kind, *series_value, row.number));
  };
  auto add_shunt = [&] {
    if (shunt_value)
      circuit.arms.push_back(
          SingleElement(ArmPlacement::Shunt, shunt_kind, *shunt_value, row.number));
  };
  // Every row uses the same order, so series and shunt arms keep alternating down the ladder. Both
  // arms of a row carry the row's number.
  if (series_first) {
    add_series();
    add_shunt();
  } else {
    add_shunt();
    add_series();
  }
}

// BPF and BEF: a line is one resonator; series and shunt arms alternate.
void AddResonator(LadderCircuit& circuit, const ListingRow& row, ArmPlacement placement) {
  // A resonator row needs both parts. A missing part throws rather than leaving an arm with a zero
  // value.
  if (!row.inductance || !row.capacitance)
    throw std::invalid_argument("a resonator line lacks its inductor or its capacitor");
  const bool bpf = circuit.form == FilterForm::BPF;
  Arm arm;
  arm.placement = placement;
  // A BPF puts a series LC in the line and a parallel LC to ground; a BEF uses the opposite kinds.
  if (placement == ArmPlacement::Series)
    arm.kind = bpf ? ArmKind::SeriesLC : ArmKind::ParallelLC;
  else
    arm.kind = bpf ? ArmKind::ParallelLC : ArmKind::SeriesLC;
  arm.inductance = *row.inductance;
  arm.capacitance = *row.capacitance;
  arm.number = row.number;
  circuit.arms.push_back(arm);
}

}  // namespace

LadderCircuit BuildLadderCircuit(const Listing& listing, FilterForm form,
                                 Characteristic characteristic, Termination termination,
                                 std::int32_t prototype_order, double z) {
  LadderCircuit circuit;
  circuit.form = form;
  circuit.characteristic = characteristic;
  circuit.termination = termination;
  circuit.prototype_order = prototype_order;
  circuit.impedance = z;

  // A ZeroR termination is an ideal voltage source, resistance 0.
  circuit.source_resistance = termination == Termination::ZeroR ? 0.0 : z;
  // A listed load always wins. Without one, RI leaves load_resistance empty (an open output), and
  // every other termination takes z.
  if (listing.load)
    circuit.load_resistance = *listing.load;
  else if (termination != Termination::RI)
    circuit.load_resistance = z;

  // A listing of arms gives them as they stand.
  if (!listing.arms.empty()) {
    // The rows are ignored here, and only this path carries a coupled-resonator origin into the
    // circuit.
    circuit.arms = listing.arms;
    circuit.coupled = listing.coupled;
    return circuit;
  }

  // The dual form swaps series and shunt arms; the reversed ladder starts at
  // the load end of a shunt-first one, which ends with a series arm.
  const bool series_first =
      LadderStartsWithSeriesArm(termination, prototype_order, listing.dual || listing.reversed);
  // next_series is used only by band forms, which place one arm per row and so must toggle. LPF
  // and HPF rows already hold a series and shunt pair.
  bool next_series = series_first;
  for (const ListingRow& row : listing.rows) {
    if (IsBandForm(form)) {
      AddResonator(circuit, row, next_series ? ArmPlacement::Series : ArmPlacement::Shunt);
      next_series = !next_series;
    } else {
      AddSection(circuit, row, series_first);
    }
  }
  return circuit;
}

LadderCircuit BuildLadderCircuit(const FilterSpec& spec, std::int32_t prototype_order,
                                 const Listing& listing) {
  return BuildLadderCircuit(listing, spec.filter_form, spec.characteristic, spec.termination,
                            prototype_order, spec.z);
}

// Infinity is the lossless default, so any finite Q counts as a loss.
bool HasLosses(const LadderCircuit& circuit) {
  return std::isfinite(circuit.inductor_q) || std::isfinite(circuit.capacitor_q);
}

std::int32_t DisplayedOrder(const LadderCircuit& circuit) {
  return static_cast<std::int32_t>(DisplayedOrderOf(circuit.form, circuit.prototype_order));
}

// For example, arm 3 gives "3" and a coupling from 1 to 2 gives "1-2".
std::string ArmId(const Arm& arm) {
  std::string id = std::to_string(arm.number);
  if (arm.coupled_to) id += "-" + std::to_string(*arm.coupled_to);
  return id;
}

const char* PlacementText(ArmPlacement placement) {
  return placement == ArmPlacement::Series ? "series" : "shunt";
}

const char* KindText(ArmKind kind) {
  switch (kind) {
    case ArmKind::Inductor:
      return "L";
    case ArmKind::Capacitor:
      return "C";
    case ArmKind::SeriesLC:
      return "series LC";
    case ArmKind::ParallelLC:
      return "parallel LC";
    case ArmKind::ResonatorsInParallel:
      return "series LC in parallel with parallel LC";
    case ArmKind::ResonatorsInSeries:
      return "series LC in series with parallel LC";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// Gives u1 as the larger root of u² − (a+b+m)u + ab. It gets u2 from the product, ab/u1, instead
// of subtracting the square root, which would cancel. Example: a = b = m = 1 gives root √5 ≈
// 2.236, u1 ≈ 2.618 and u2 = 1/2.618 ≈ 0.382.
ResonatorPairFactors PairFactors(const Arm& arm) {
  if (!HasTwoResonators(arm.kind)) return {};
  const double a = arm.inductance * arm.capacitance;    // LaCa
  const double b = arm.inductance2 * arm.capacitance2;  // LbCb
  const double m = arm.inductance2 * arm.capacitance;   // LbCa
  // u1 + u2 = a + b + m and u1·u2 = a·b; the discriminant
  // (a + b + m)² − 4ab = (a − b)² + m(2(a + b) + m) is a sum of positive terms.
  const double root = std::sqrt((a - b) * (a - b) + m * (2 * (a + b) + m));
  ResonatorPairFactors f;
  f.u1 = (a + b + m + root) / 2;
  // The guard keeps u2 at 0 when every product is 0, which avoids 0/0. Dividing before multiplying
  // keeps a·b from overflowing.
  f.u2 = f.u1 > 0 ? a / f.u1 * b : 0.0;
  return f;
}

std::vector<double> ArmResonanceFrequencies(const Arm& arm) {
  std::vector<double> out;
  // Skips a product that is non-positive, NaN or infinite, and a resulting frequency that is 0 or
  // infinite. Example: L = 1 mH and C = 1 µF give LC = 1e−9 s² and f ≈ 5033 Hz.
  auto add = [&out](double lc) {  // the resonance of a product LC (s²)
    if (!(lc > 0) || !std::isfinite(lc)) return;
    const double f = 1 / (kTwoPi * std::sqrt(lc));
    if (f > 0 && std::isfinite(f)) out.push_back(f);
  };
  switch (arm.kind) {
    case ArmKind::Inductor:
    case ArmKind::Capacitor:
      break;
    case ArmKind::SeriesLC:
    case ArmKind::ParallelLC:
      add(arm.inductance * arm.capacitance);
      break;
    case ArmKind::ResonatorsInParallel:
    // Output order is resonator a, resonator b, then u1 (the lower frequency) and u2. Equal
    // frequencies are not merged.
    case ArmKind::ResonatorsInSeries: {
      add(arm.inductance * arm.capacitance);
      add(arm.inductance2 * arm.capacitance2);
      const ResonatorPairFactors f = PairFactors(arm);
      add(f.u1);
      add(f.u2);
      break;
    }
  }
  return out;
}

}  // namespace quarnel
