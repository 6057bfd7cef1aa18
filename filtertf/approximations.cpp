#include "filtertf/approximations.h"

#include <cmath>

#include "common/checked_math.h"

namespace quarnel {
namespace {

// The domain of the order figures, raised as the elliptic ones raise it: Ap
// and As above 0, Ws above 1, all finite.
void CheckFigure(double value, double floor) {
  if (std::isnan(value)) RaiseFloatFault(FloatFault::InvalidOperation);
  if (value == floor) RaiseFloatFault(FloatFault::DivisionByZero);
  if (value < floor) RaiseFloatFault(FloatFault::InvalidOperation);
  if (!std::isfinite(value)) RaiseFloatFault(FloatFault::Overflow);
}

std::int32_t AllPoleOrderFor(AllPoleKind kind, double ap, double as, double ws) {
  CheckFigure(ap, 0);
  CheckFigure(as, 0);
  CheckFigure(ws, 1);
  try {
    return AllPoleOrder(kind, ap, as, ws);
  } catch (const std::invalid_argument&) {
    // Within the domain, only a stopband beyond the highest order.
    throw OrderBeyondReach(kAllPoleMaxOrder);
  }
}

double AllPoleAsReachedFor(AllPoleKind kind, double ap, std::int32_t n, double ws) {
  CheckFigure(ap, 0);
  CheckFigure(ws, 1);
  return AllPoleAsReached(kind, ap, n, ws);
}

// Any Ws reaches an As of Ap or less: 1 then, as the elliptic figure has it.
double AllPoleWsNeededFor(AllPoleKind kind, double ap, double as, std::int32_t n) {
  CheckFigure(ap, 0);
  CheckFigure(as, 0);
  if (!(as > ap)) return 1.0;
  return AllPoleWsNeeded(kind, ap, as, n);
}

double AllPoleApResultFor(AllPoleKind kind, double as, double ws, std::int32_t n) {
  CheckFigure(as, 0);
  CheckFigure(ws, 1);
  return AllPoleApResult(kind, as, ws, n);
}

PrototypeCircuit AllPoleCircuit(AllPoleKind kind, const PrototypeRequest& request) {
  AllPoleSpec spec;
  spec.kind = kind;
  spec.order = request.order;
  spec.ap = request.ap;
  spec.termination = request.termination;
  spec.load = request.load;
  spec.dual = request.dual;
  AllPolePrototype prototype = AllPoleLowPass(spec);
  return {std::move(prototype.circuit), prototype.flat_loss_db};
}

}  // namespace

EllipticEvenType EllipticEvenTypeFor(Termination termination) {
  return termination == Termination::RR ? EllipticEvenType::C : EllipticEvenType::B;
}

AllPoleKind AllPoleKindOf(Characteristic characteristic) {
  switch (characteristic) {
    case Characteristic::WW:
      return AllPoleKind::Butterworth;
    case Characteristic::TW:
      return AllPoleKind::Chebyshev;
    case Characteristic::Bessel:
      return AllPoleKind::Bessel;
    case Characteristic::Legendre:
      return AllPoleKind::Legendre;
    case Characteristic::Elliptic:
      break;
  }
  throw std::invalid_argument("the elliptic characteristic is not all-pole");
}

bool EllipticFormFor(Termination termination, std::int32_t order, bool dual) {
  return termination == Termination::RR ? dual : EllipticSinglyTerminatedDual(termination, order);
}

PrototypeCircuit ButterworthCircuit(const PrototypeRequest& request) {
  return AllPoleCircuit(AllPoleKind::Butterworth, request);
}
PrototypeCircuit ChebyshevCircuit(const PrototypeRequest& request) {
  return AllPoleCircuit(AllPoleKind::Chebyshev, request);
}
PrototypeCircuit BesselCircuit(const PrototypeRequest& request) {
  return AllPoleCircuit(AllPoleKind::Bessel, request);
}
PrototypeCircuit LegendreCircuit(const PrototypeRequest& request) {
  return AllPoleCircuit(AllPoleKind::Legendre, request);
}

PrototypeCircuit EllipticCircuit(const PrototypeRequest& request) {
  if (request.termination == Termination::RR && request.load != 1.0)
    throw std::invalid_argument("elliptic ladders are synthesized for equal terminations only");
  EllipticPrototype prototype = EllipticLadder(
      request.order, request.ap, request.ws, EllipticEvenTypeFor(request.termination),
      request.termination, EllipticFormFor(request.termination, request.order, request.dual));
  return {std::move(prototype.circuit), 0.0};
}

std::int32_t EllipticOrderFor(double ap, double as, double ws, Termination termination) {
  const std::int32_t n = EllipticOrder(ap, as, ws, EllipticEvenTypeFor(termination));
  if (n > kEllipticMaxOrder) throw OrderBeyondReach(kEllipticMaxOrder);
  return n;
}
double EllipticAsReachedFor(double ap, std::int32_t n, double ws, Termination termination) {
  return EllipticAsReached(ap, n, ws, EllipticEvenTypeFor(termination));
}
double EllipticWsNeededFor(double ap, double as, std::int32_t n, Termination termination) {
  return EllipticWsNeeded(ap, as, n, EllipticEvenTypeFor(termination));
}
double EllipticApResultFor(double as, double ws, std::int32_t n, Termination termination) {
  return EllipticApResult(as, ws, n, EllipticEvenTypeFor(termination));
}

std::int32_t BesselOrderFor(double ap, double as, double ws, Termination) {
  return AllPoleOrderFor(AllPoleKind::Bessel, ap, as, ws);
}
double BesselAsReachedFor(double ap, std::int32_t n, double ws, Termination) {
  return AllPoleAsReachedFor(AllPoleKind::Bessel, ap, n, ws);
}
double BesselWsNeededFor(double ap, double as, std::int32_t n, Termination) {
  return AllPoleWsNeededFor(AllPoleKind::Bessel, ap, as, n);
}
double BesselApResultFor(double as, double ws, std::int32_t n, Termination) {
  return AllPoleApResultFor(AllPoleKind::Bessel, as, ws, n);
}

std::int32_t LegendreOrderFor(double ap, double as, double ws, Termination) {
  return AllPoleOrderFor(AllPoleKind::Legendre, ap, as, ws);
}
double LegendreAsReachedFor(double ap, std::int32_t n, double ws, Termination) {
  return AllPoleAsReachedFor(AllPoleKind::Legendre, ap, n, ws);
}
double LegendreWsNeededFor(double ap, double as, std::int32_t n, Termination) {
  return AllPoleWsNeededFor(AllPoleKind::Legendre, ap, as, n);
}
double LegendreApResultFor(double as, double ws, std::int32_t n, Termination) {
  return AllPoleApResultFor(AllPoleKind::Legendre, as, ws, n);
}

}  // namespace quarnel
