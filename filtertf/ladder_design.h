// A ladder design from a completed specification, in one call that every
// front end makes (the main window's flow, quarnel-calc, a design window):
// the order, estimated or forced, with the lines of its report; then the
// ladder of that order, synthesized, scaled to the form and listed, with the
// circuit that the listing describes and the warnings to show.
//
// Three paths lead to the ladder. W-W and T-W without a load resistance of
// their own take the element arrays of filtertf/synthesis.h, exactly as the
// main window always has. Everything else (the elliptic, Bessel and
// Legendre characteristics, and a load resistance asked of an R-R all-pole
// ladder) takes the prototype as a circuit (filtertf/approximations.h),
// scales it to the form (ScalePrototypeCircuit) and lists its arms
// (filtertf/synthesis.h, Listing). A coupled-resonator band-pass ladder
// (DesignRequest::coupling) takes the same prototype circuit into
// filtertf/coupled_resonator.h and lists its arms named by ladder_arm.h,
// then a line with the edge error of the uncorrected (textbook)
// approximation that its correction removed. Texts for the user (report, listing,
// warnings) are those of the results box; refusals are warnings in Japanese.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/checked_math.h"
#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/order_estimate.h"
#include "filtertf/synthesis.h"

namespace quarnel {

// What to design: the completed specification and the choices beyond it.
struct DesignRequest {
  FilterSpec spec;
  // The dual form of an R-R ladder (the window's Ｔ/π端切換): its first arm
  // in series instead of to ground.
  bool dual = false;
  // The ladder order to design instead of the estimated one, as shown (2n
  // for BPF and BEF).
  std::optional<std::int32_t> forced_order;
  // The load resistance (Ω) of an R-R ladder, when it is not the source's Z;
  // only the all-pole characteristics take one.
  std::optional<double> load;
  // A coupled-resonator ladder instead of the band-pass transform
  // (filtertf/coupled_resonator.h): BPF, R-R, W-W, T-W, Bessel or Legendre,
  // Z at both ends. Its resonator inductance (H); without it the design's
  // default, the inductance whose reactance at fo is Z.
  std::optional<CouplingTopology> coupling;
  std::optional<double> resonator_inductance;
};

// True when the request takes the prototype as a circuit.
bool SynthesizedAsCircuit(const DesignRequest& request);

// The order of a request and its report.
struct OrderStep {
  OrderEstimate estimate;              // its orders are 0 when none was reached
  std::vector<std::string> lines;      // "Order=…", the two trade-off lines and an empty one
  std::optional<std::string> refusal;  // the warning when no order is designed
};

// Throws FloatError when the order itself faults; a fault of the report's
// figures is in estimate.fault, after the lines that were written.
OrderStep EstimateDesignOrder(const DesignRequest& request);

// The ladder of a displayed order.
struct LadderStep {
  // The order at which the check of the displayed order stopped (the
  // schematic's order): the displayed order when it is refused as too large
  // or odd, the prototype order n otherwise.
  std::int32_t checked_order = 0;
  bool order_accepted = false;  // checked_order is the prototype order n
  // The listing, its lines (with the flat loss when a load was asked) and
  // the warning that follows them. A ladder synthesized as a circuit leaves
  // the element arrays empty; its shunt_first says whether its first arm is
  // a shunt arm.
  std::optional<Synthesis> synthesis;
  std::optional<LadderCircuit> circuit;  // what the listing describes
  std::optional<std::string> refusal;    // the warning instead of a listing
  // The loss that a load resistance asked of an all-pole ladder cannot
  // avoid (dB, at every frequency); 0 otherwise.
  double flat_loss_db = 0;
  // The arithmetic fault that ended the synthesis (nothing is listed then;
  // the orders above stand).
  std::optional<FloatFault> fault;
};

LadderStep SynthesizeDesignLadder(const DesignRequest& request, std::int32_t displayed_order);

// Both steps.
struct LadderDesign {
  OrderStep order;
  std::optional<LadderStep> ladder;  // when an order was reached
  // The fault that ended the design; what came before it stays.
  std::optional<FloatFault> fault;

  // The lines of the results box (the report, then the listing's) and the
  // warnings, in the order they are shown.
  std::vector<std::string> Lines() const;
  std::vector<std::string> Warnings() const;
};
LadderDesign DesignLadder(const DesignRequest& request);

// The normalized low-pass prototype circuit (1 Ω, passband edge 1 rad/s)
// scaled to the form: impedance z (Ω), cutoff or centre frequency fc and
// bandwidth fb (Hz). LPF keeps the arms; HPF exchanges inductors and
// capacitors; BPF turns each inductor into a series LC and each capacitor
// into a parallel LC, BEF the other way round, so that an LC arm becomes an
// arm of two resonators. The source and load resistances scale with z.
// Element values as ScaleLPF, ScaleHPF, ScaleBPF and ScaleBEF compute them;
// a value that underflows to 0 is a fault (FloatError).
LadderCircuit ScalePrototypeCircuit(const LadderCircuit& prototype, FilterForm form, double z,
                                    double fc, double fb);
// The same, scaling a prototype that is not needed afterwards in place.
LadderCircuit ScalePrototypeCircuit(LadderCircuit&& prototype, FilterForm form, double z, double fc,
                                    double fb);

}  // namespace quarnel
