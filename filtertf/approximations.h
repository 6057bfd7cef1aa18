// The approximations as the synthesis of circuits uses them: the order
// figures of each characteristic for a termination, and its normalized
// low-pass prototype as a circuit (filtertf/elliptic.h,
// filtertf/all_pole.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "filtertf/all_pole.h"
#include "filtertf/elliptic.h"
#include "filtertf/filter_types.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/ladder_circuit.h"

namespace quarnel {

// The modification of an even elliptic order for a termination: type C (a
// zero pair at infinity and the lowest reflection zero at DC, so equal
// terminations) for R-R, type B (the zero pair at infinity alone, a little
// more attenuation) for R-∞ and 0-R, whose single termination takes any
// loss at DC. Order estimation and synthesis use the same.
EllipticEvenType EllipticEvenTypeFor(Termination termination);

// The all-pole kind of a characteristic other than Elliptic.
AllPoleKind AllPoleKindOf(Characteristic characteristic);

// What a prototype circuit is made for. `load` (R-R only) is the load
// resistance over the source's; `dual` asks an R-R ladder that starts with
// a series arm. `ws` is the selectivity (the elliptic's stopband edge).
struct PrototypeRequest {
  std::int32_t order = 0;
  double ap = 0;  // dB
  double ws = 0;
  Termination termination = Termination::RR;
  double load = 1;
  bool dual = false;
};

// A normalized low-pass prototype (passband edge 1 rad/s, source 1 Ω or an
// ideal source, load `load` Ω, 1 Ω or open), with its arms numbered from the
// source, and the loss that its load cannot avoid at any frequency.
struct PrototypeCircuit {
  LadderCircuit circuit;
  double flat_loss_db = 0;
};

// A characteristic's prototype circuit (CircuitPrototypeFunction of
// filtertf/filter_vocabulary.h). Refusals are std::invalid_argument whose
// message says why (in English); arithmetic faults are FloatError.
PrototypeCircuit ButterworthCircuit(const PrototypeRequest& request);
PrototypeCircuit ChebyshevCircuit(const PrototypeRequest& request);
PrototypeCircuit EllipticCircuit(const PrototypeRequest& request);
PrototypeCircuit BesselCircuit(const PrototypeRequest& request);
PrototypeCircuit LegendreCircuit(const PrototypeRequest& request);

// The form an elliptic ladder of one termination takes: the dual asked for
// an R-R ladder, the one form there is for R-∞ and 0-R.
bool EllipticFormFor(Termination termination, std::int32_t order, bool dual);

// No order that the approximation synthesizes meets the specification: the
// order figures of the highest one say how far it gets.
class OrderBeyondReach : public std::invalid_argument {
 public:
  explicit OrderBeyondReach(std::int32_t highest)
      : std::invalid_argument("no order up to " + std::to_string(highest) +
                              " meets the specification"),
        highest_(highest) {}
  std::int32_t highest() const noexcept { return highest_; }

 private:
  std::int32_t highest_;
};

// The order figures of the elliptic, Bessel and Legendre characteristics
// for a termination, as OrderRelations wants them (filtertf/order_estimate.h):
// the order throws OrderBeyondReach above the highest order synthesized.
// Inputs outside the domain (Ap, As not above 0, Ws not above 1, NaN,
// infinity) raise FloatError as the W-W and T-W relations do.
std::int32_t EllipticOrderFor(double ap, double as, double ws, Termination termination);
double EllipticAsReachedFor(double ap, std::int32_t n, double ws, Termination termination);
double EllipticWsNeededFor(double ap, double as, std::int32_t n, Termination termination);
double EllipticApResultFor(double as, double ws, std::int32_t n, Termination termination);
std::int32_t BesselOrderFor(double ap, double as, double ws, Termination termination);
double BesselAsReachedFor(double ap, std::int32_t n, double ws, Termination termination);
double BesselWsNeededFor(double ap, double as, std::int32_t n, Termination termination);
double BesselApResultFor(double as, double ws, std::int32_t n, Termination termination);
std::int32_t LegendreOrderFor(double ap, double as, double ws, Termination termination);
double LegendreAsReachedFor(double ap, std::int32_t n, double ws, Termination termination);
double LegendreWsNeededFor(double ap, double as, std::int32_t n, Termination termination);
double LegendreApResultFor(double as, double ws, std::int32_t n, Termination termination);

}  // namespace quarnel
