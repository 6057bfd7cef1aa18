/*
 * Turns a DesignRequest into a LadderDesign in two steps. EstimateDesignOrder estimates or checks
 * the order first. SynthesizeDesignLadder then builds the ladder by one of three routes: a
 * coupled-resonator design; a prototype synthesized as a circuit, scaled by ScalePrototypeCircuit,
 * which is used when a load is given or no prototype table exists; or the element-array synthesis.
 * A refusal is returned as a text in its step and ends the design there. A FloatError raised in
 * either step is caught and recorded as the design's fault. Lines and Warnings then collect the
 * order's report followed by the ladder's.
 */
#include "filtertf/ladder_design.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "common/number_text.h"
#include "filtertf/approximations.h"
#include "filtertf/coupled_resonator.h"
#include "filtertf/filter_vocabulary.h"

namespace quarnel {
namespace {

// The advice that ends a refusal of the order.
constexpr const char* kRaiseReach = "\r\nAsを小さくする、ApやWsを大きくするなどしてください。";

std::string Figure(double value, int decimals) {
  return FormatDecimal(value, decimals);
}

std::string Order(std::int32_t n) {
  return std::to_string(n) + "次";
}

// "ベッセル特性で設計できる次数は20次までです。" for the prototype order, as
// the ladder order shows it.
std::string HighestOrderText(const CharacteristicRow& row, FilterForm form, std::int32_t highest) {
  // The ladder order shown is 2n for band forms, so those texts also add the prototype order n.
  std::string text = std::string(row.window_text) + "特性で設計できる次数は" +
                     Order(static_cast<std::int32_t>(DisplayedOrderOf(form, highest))) + "までです";
  if (IsBandForm(form)) text += "（BPF, BEF は低域通過原型の" + Order(highest) + "）";
  return text + "。";
}

// No order up to the highest reaches As: what the highest reaches.
std::string BeyondReachText(const CharacteristicRow& row, const FilterSpec& spec,
                            std::int32_t highest) {
  std::string text = HighestOrderText(row, spec.filter_form, highest);
  try {
    // as_reached may raise FloatError; the text then gives As alone, without the loss reached at
    // Ws.
    const double reached = row.order.as_reached(spec.ap, highest, spec.ws, spec.termination);
    text += "\r\nその次数でも Ws=" + Figure(spec.ws, 5) + " での減衰量は " + Figure(reached, 3) +
            "dB で、As=" + Figure(spec.as, 3) + "dB に届きません。";
  } catch (const FloatError&) {
    text += "\r\nその次数でも As=" + Figure(spec.as, 3) + "dB に届きません。";
  }
  return text + kRaiseReach;
}

// A refusal of the prototype, with the reason the synthesis gave.
std::string SynthesisRefusalText(const CharacteristicRow& row, const std::string& reason) {
  return std::string(row.window_text) + "特性の回路を合成できません。\r\n(" + reason + ")";
}

// The load r (over the source) that an even-order T-W ladder reaches at the
// most below 1 (and at the least above 1, 1/r₀): (√(1 + ε²) − ε)².
double ChebyshevEvenLoadLimit(double ap) {
  // The factor is ln(10)/10, so e2 = 10^(|Ap|/10) − 1 = ε². Example: Ap = 0.1 dB gives ε² ≈
  // 0.02329, x ≈ 1.01158 − 0.15262 = 0.85896, and a result of about 0.738.
  const Real e2 = Exp(Real(std::fabs(ap)) * 0.230258509299404568) - 1.0;
  const Real x = Sqrt(e2 + 1.0) - Sqrt(e2);
  return (x * x).value();
}

// Why a load cannot be had, or nothing.
std::optional<std::string> LoadRefusal(const DesignRequest& request, const CharacteristicRow& row,
                                       std::int32_t n, double r) {
  const FilterSpec& spec = request.spec;
  // The checks run in this order, and the first one that fails gives the text.
  if (spec.termination != Termination::RR)
    return std::string("負荷抵抗を指定できるのは、入出力とも抵抗終端（R-R）の回路だけです。");
  if (!row.any_load)
    return std::string(row.window_text) +
           "特性の回路は、負荷抵抗が信号源と等しいものだけです（負荷抵抗は指定できません）。";
  // The negated comparison also rejects NaN, and the isfinite check rejects infinity.
  if (!(*request.load > 0) || !std::isfinite(*request.load))
    return std::string("負荷抵抗は正の値であること。");
  if (spec.characteristic == Characteristic::TW && n % 2 == 0) {
    const double r0 = ChebyshevEvenLoadLimit(spec.ap);
    // Only loads strictly between r0 and 1/r0 are refused. With Ap = 0.1 dB, that band is roughly
    // 0.738 < r < 1.355.
    if (r > r0 && r < 1 / r0) {
      return "T-W特性の偶数次の回路の負荷抵抗は、Zの " + Figure(r0, 6) + " 倍以下か " +
             Figure(1 / r0, 6) + " 倍以上であること（Ap=" + Figure(spec.ap, 4) +
             "dB）。\r\n奇数次にするか、負荷抵抗を変えてください。";
    }
  }
  // This last check depends on the request's dual flag as well as the order and the load.
  if (!AllPoleFormReachesLoad(n, r, request.dual)) {
    return std::string(
               "偶数次の回路は、負荷抵抗がZより大きいと直列腕から始まる形（Ｔ/π端切換の側）、"
               "小さいと並列腕から始まる形だけです。") +
           "\r\nもう一方の形にするか、奇数次にしてください。";
  }
  return std::nullopt;
}

// "Flat loss=    0.5115dB": what a load that the ladder cannot match costs
// at every frequency.
std::string FlatLossLine(double db) {
  // The value is right-aligned in 10 characters with 4 decimals.
  std::string line = "Flat loss=";
  AppendFixed(line, db, 10, 4);
  line += "dB";
  return line;
}

// The ladder of a prototype as a circuit.
LadderStep CircuitLadder(const DesignRequest& request, std::int32_t n, LadderStep step) {
  const FilterSpec& spec = request.spec;
  const CharacteristicRow& row = CharacteristicRowOf(spec.characteristic);
  // The order is bounded before any load check, so too high an order is reported first.
  if (n > row.circuit_max_order) {
    step.refusal = HighestOrderText(row, spec.filter_form, row.circuit_max_order);
    return step;
  }
  // r is the load over the source; it is 1 when no load is requested.
  const double r = request.load ? (Real(*request.load) / spec.z).value() : 1.0;
  if (request.load) {
    if (std::optional<std::string> refusal = LoadRefusal(request, row, n, r)) {
      step.refusal = std::move(refusal);
      return step;
    }
  }
  // The order counts as accepted before synthesis runs, so a synthesis refusal still leaves
  // order_accepted set.
  step.order_accepted = true;
  PrototypeRequest prototype_request;
  prototype_request.order = n;
  prototype_request.ap = spec.ap;
  prototype_request.ws = spec.ws;
  prototype_request.termination = spec.termination;
  prototype_request.load = r;
  // The dual form is honoured only for R-R.
  prototype_request.dual = request.dual && spec.termination == Termination::RR;
  PrototypeCircuit prototype;
  // A FloatError is rethrown so that the caller records a fault. Only invalid_argument becomes a
  // refusal.
  try {
    prototype = row.circuit_prototype(prototype_request);
  } catch (const FloatError&) {
    throw;
  } catch (const std::invalid_argument& e) {
    step.refusal = SynthesisRefusalText(row, e.what());
    return step;
  }
  // fb is passed only for band forms.
  LadderCircuit scaled =
      ScalePrototypeCircuit(std::move(prototype.circuit), spec.filter_form, spec.z, spec.fc,
                            IsBandForm(spec.filter_form) ? spec.fb : 0);
  Synthesis s;
  s.order = n;
  // An empty ladder counts as series-first.
  s.shunt_first = !scaled.arms.empty() && scaled.arms.front().placement == ArmPlacement::Shunt;
  s.listing.arms = std::move(scaled.arms);
  s.listing.dual = prototype_request.dual;
  // The load is listed only when it differs from z. BuildLadderCircuit then falls back to z for an
  // R-R ladder.
  if (request.load && *request.load != spec.z) s.listing.load = *request.load;
  s.lines = ListingLines(s.listing);
  // The flat-loss figure and its line exist only for a requested load.
  if (request.load) {
    step.flat_loss_db = prototype.flat_loss_db;
    s.lines.push_back(FlatLossLine(prototype.flat_loss_db));
  }
  // The circuit is rebuilt from the listing, so its source and load follow the spec and the listed
  // load.
  step.circuit = BuildLadderCircuit(spec, n, s.listing);
  step.synthesis = std::move(s);
  return step;
}

// Why a coupled-resonator ladder cannot be had for the specification, or
// nothing.
std::optional<std::string> CoupledRefusal(const DesignRequest& request, std::int32_t n) {
  const FilterSpec& spec = request.spec;
  if (spec.filter_form != FilterForm::BPF) return std::string("結合共振器型はBPFだけです。");
  if (spec.termination != Termination::RR)
    return std::string("結合共振器型は、入出力とも抵抗終端（R-R）の回路だけです。");
  if (spec.characteristic == Characteristic::Elliptic)
    return std::string(CharacteristicRowOf(spec.characteristic).window_text) +
           "特性の結合共振器型は設計できません（W-W, T-W, ベッセル, ルジャンドル特性だけです）。";
  if (request.load) return std::string("結合共振器型の負荷抵抗はZだけです。");
  // n counts resonators, so the limit is shown as a ladder order of 2·kMaxCoupledOrder.
  if (n > kMaxCoupledOrder)
    return "結合共振器型で設計できる次数は" + Order(2 * kMaxCoupledOrder) + "までです（共振器" +
           std::to_string(kMaxCoupledOrder) + "個）。";
  return std::nullopt;
}

// "Uncorrected edge error: fc1 +0.1234dB, fc2 -0.0567dB": how far the
// textbook approximation put the band edges from Ap below its passband
// maximum, which the correction brought to 0.
std::string UncorrectedLine(const CoupledResonatorDesign& design) {
  if (!design.uncorrected)
    return "Uncorrected edge error: none (no textbook ladder at this inductance)";
  auto signed_db = [](double db) {
    std::string text = FormatDecimal(db, 4);
    // A plus sign is added only for a non-negative value; for example −0.0567 dB stays as
    // FormatDecimal writes it.
    return (db >= 0 ? "+" : "") + text + "dB";
  };
  return "Uncorrected edge error: fc1 " + signed_db(design.uncorrected->lower_db) + ", fc2 " +
         signed_db(design.uncorrected->upper_db);
}

// The coupled-resonator ladder of prototype order n.
LadderStep CoupledLadder(const DesignRequest& request, std::int32_t n, LadderStep step) {
  const FilterSpec& spec = request.spec;
  if (std::optional<std::string> refusal = CoupledRefusal(request, n)) {
    step.refusal = std::move(refusal);
    return step;
  }
  step.order_accepted = true;
  const CharacteristicRow& row = CharacteristicRowOf(spec.characteristic);
  CoupledResonatorRequest coupled;
  try {
    // request.coupling is dereferenced without a check; SynthesizeDesignLadder calls this only
    // when it is set. FloatError passes on, and invalid_argument becomes a refusal.
    coupled = CoupledRequestFor(spec, n, *request.coupling, request.resonator_inductance);
  } catch (const FloatError&) {
    throw;
  } catch (const std::invalid_argument& e) {
    step.refusal = SynthesisRefusalText(row, e.what());
    return step;
  }
  const CoupledResonatorOutcome outcome = DesignCoupledResonator(coupled);
  if (const auto* refusal = std::get_if<CoupledResonatorRefusal>(&outcome)) {
    step.refusal = CoupledRefusalText(*refusal);
    return step;
  }
  CoupledResonatorDesign design = std::get<CoupledResonatorDesign>(outcome);
  // The arms are named before they are copied into both the listing and the circuit, so both carry
  // the coupling names.
  NameCoupledArms(design.circuit);
  Synthesis s;
  s.order = n;
  // A coupled ladder is always listed as series-first.
  s.shunt_first = false;
  s.listing.arms = design.circuit.arms;
  s.listing.coupled = design.circuit.coupled;
  s.lines = ListingLines(s.listing);
  s.lines.push_back(UncorrectedLine(design));
  step.circuit = design.circuit;
  step.synthesis = std::move(s);
  return step;
}

}  // namespace

bool SynthesizedAsCircuit(const DesignRequest& request) {
  // The circuit route is taken when a load is requested or when PrototypeFor has no prototype for
  // this characteristic and termination.
  return request.load.has_value() ||
         PrototypeFor(request.spec.characteristic, request.spec.termination) == nullptr;
}

OrderStep EstimateDesignOrder(const DesignRequest& request) {
  const FilterSpec& spec = request.spec;
  const CharacteristicRow& row = CharacteristicRowOf(spec.characteristic);
  OrderStep step;
  std::optional<std::int32_t> forced;
  if (request.forced_order) {
    const OrderCheck check = CheckOrder(spec.filter_form, *request.forced_order);
    if (check.refusal) {
      step.refusal = std::string(*check.refusal);
      return step;
    }
    // A forced order that would be built as a circuit is bounded by circuit_max_order here, before
    // any estimate is made.
    if (SynthesizedAsCircuit(request) && check.order > row.circuit_max_order) {
      step.refusal = HighestOrderText(row, spec.filter_form, row.circuit_max_order);
      return step;
    }
    forced = check.order;
  }
  step.estimate = EstimateOrder(spec, forced);
  // beyond_reach holds the highest order tried, and the text reports what that order reaches.
  if (step.estimate.beyond_reach) {
    step.refusal = BeyondReachText(row, spec, *step.estimate.beyond_reach);
    return step;
  }
  step.lines = OrderReportLines(spec, step.estimate);
  return step;
}

LadderStep SynthesizeDesignLadder(const DesignRequest& request, std::int32_t displayed_order) {
  const FilterSpec& spec = request.spec;
  LadderStep step;
  const OrderCheck check = CheckOrder(spec.filter_form, displayed_order);
  // CheckOrder turns the displayed order into the prototype order. checked_order is recorded even
  // when the order is refused.
  step.checked_order = check.order;
  if (check.refusal) {
    step.refusal = std::string(*check.refusal);
    return step;
  }
  const std::int32_t n = check.order;
  try {
    // Coupling is tested first, so a coupled request that also gives a load is refused by
    // CoupledRefusal rather than taking the circuit route.
    if (request.coupling) return CoupledLadder(request, n, step);
    if (SynthesizedAsCircuit(request)) return CircuitLadder(request, n, step);
    // Today's W-W and T-W ladders, from their element arrays.
    step.order_accepted = true;
    step.synthesis = Synthesize(spec, request.dual, n);
    step.circuit = BuildLadderCircuit(spec, n, step.synthesis->listing);
  } catch (const FloatError& e) {
    // A FloatError from any route drops a partial synthesis and circuit. The order still counts as
    // accepted, and the error is recorded as the step's fault.
    step.order_accepted = true;
    step.synthesis.reset();
    step.circuit.reset();
    step.fault = e.fault();
  }
  return step;
}

std::vector<std::string> LadderDesign::Lines() const {
  // The order report comes first, then the synthesis lines.
  std::vector<std::string> lines = order.lines;
  if (ladder && ladder->synthesis)
    lines.insert(lines.end(), ladder->synthesis->lines.begin(), ladder->synthesis->lines.end());
  return lines;
}

std::vector<std::string> LadderDesign::Warnings() const {
  // Warnings are ordered as order refusal, ladder refusal, then synthesis warning. A step that
  // never ran adds nothing.
  std::vector<std::string> warnings;
  if (order.refusal) warnings.push_back(*order.refusal);
  if (!ladder) return warnings;
  if (ladder->refusal) warnings.push_back(*ladder->refusal);
  if (ladder->synthesis && ladder->synthesis->warning)
    warnings.push_back(*ladder->synthesis->warning);
  return warnings;
}

LadderDesign DesignLadder(const DesignRequest& request) {
  LadderDesign design;
  try {
    design.order = EstimateDesignOrder(request);
    // A fault from the estimate ends the design before synthesis, leaving ladder empty.
    if (design.order.estimate.fault) {
      design.fault = design.order.estimate.fault;
      return design;
    }
    if (design.order.refusal) return design;
    design.ladder = SynthesizeDesignLadder(request, design.order.estimate.displayed_order);
    // The ladder's fault, which may be empty, becomes the design's fault.
    design.fault = design.ladder->fault;
  } catch (const FloatError& e) {
    design.fault = e.fault();
  }
  return design;
}

LadderCircuit ScalePrototypeCircuit(const LadderCircuit& prototype, FilterForm form, double z,
                                    double fc, double fb) {
  // The copy overload forwards a copy to the move overload.
  return ScalePrototypeCircuit(LadderCircuit(prototype), form, z, fc, fb);
}

LadderCircuit ScalePrototypeCircuit(LadderCircuit&& prototype, FilterForm form, double z, double fc,
                                    double fb) {
  const ElementScaling scaling(z, fc, fb);
  LadderCircuit out = std::move(prototype);
  out.form = form;
  out.impedance = z;
  // The prototype is normalized to 1 Ω, so both resistances scale by z; an open load stays open.
  out.source_resistance = (Real(out.source_resistance) * z).value();
  if (out.load_resistance) out.load_resistance = (Real(*out.load_resistance) * z).value();
  for (Arm& arm : out.arms) {
    // The prototype may hold only single elements and simple LC arms. An arm of two resonators
    // throws invalid_argument.
    if (HasTwoResonators(arm.kind))
      throw std::invalid_argument("a low-pass prototype has no arm of two resonators");
    // Both values are read before the switch overwrites them, since HPF swaps the roles of L and
    // C.
    const double gl = arm.inductance;
    const double gc = arm.capacitance;
    switch (form) {
      case FilterForm::LPF:
        if (HasInductor(arm.kind)) arm.inductance = scaling.LowPassInductance(gl);
        if (HasCapacitor(arm.kind)) arm.capacitance = scaling.LowPassCapacitance(gc);
        break;
      case FilterForm::HPF:
        // Every inductor becomes a capacitor and every capacitor an
        // inductor; a resonator stays one.
        if (arm.kind == ArmKind::Inductor) {
          arm.kind = ArmKind::Capacitor;
          arm.capacitance = scaling.HighPassCapacitance(gl);
          arm.inductance = 0;
        } else if (arm.kind == ArmKind::Capacitor) {
          arm.kind = ArmKind::Inductor;
          arm.inductance = scaling.HighPassInductance(gc);
          arm.capacitance = 0;
        } else {
          // For an LC arm the new inductance comes from the old capacitance and the new
          // capacitance from the old inductance.
          arm.inductance = scaling.HighPassInductance(gc);
          arm.capacitance = scaling.HighPassCapacitance(gl);
        }
        break;
      case FilterForm::BPF:
      case FilterForm::BEF: {
        const bool bpf = form == FilterForm::BPF;
        // The resonators of the inductor and of the capacitor, and which of
        // them is the series LC.
        const std::optional<ResonatorValues> of_l =
            HasInductor(arm.kind) ? std::optional(bpf ? scaling.BandPassOfInductor(gl)
                                                      : scaling.BandStopOfInductor(gl))
                                  : std::nullopt;
        const std::optional<ResonatorValues> of_c =
            HasCapacitor(arm.kind) ? std::optional(bpf ? scaling.BandPassOfCapacitor(gc)
                                                       : scaling.BandStopOfCapacitor(gc))
                                   : std::nullopt;
        // In a BPF the inductor's image is the series LC; in a BEF it is the capacitor's.
        const std::optional<ResonatorValues>& series_lc = bpf ? of_l : of_c;
        const std::optional<ResonatorValues>& parallel_lc = bpf ? of_c : of_l;
        switch (arm.kind) {
          case ArmKind::Inductor:
            arm.kind = bpf ? ArmKind::SeriesLC : ArmKind::ParallelLC;
            break;
          case ArmKind::Capacitor:
            arm.kind = bpf ? ArmKind::ParallelLC : ArmKind::SeriesLC;
            break;
          case ArmKind::SeriesLC:  // in series: the two resonators in series
            arm.kind = ArmKind::ResonatorsInSeries;
            break;
          case ArmKind::ParallelLC:  // in parallel: side by side
            arm.kind = ArmKind::ResonatorsInParallel;
            break;
          case ArmKind::ResonatorsInParallel:
          case ArmKind::ResonatorsInSeries:
            break;  // refused above
        }
        // Arms of two resonators come only from SeriesLC or ParallelLC arms, which have both
        // parts, so both images exist.
        if (HasTwoResonators(arm.kind)) {
          arm.inductance = series_lc->l;
          arm.capacitance = series_lc->c;
          arm.inductance2 = parallel_lc->l;
          arm.capacitance2 = parallel_lc->c;
        } else {
          // A single element has exactly one image.
          const ResonatorValues& one = of_l ? *of_l : *of_c;
          arm.inductance = one.l;
          arm.capacitance = one.c;
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace quarnel
