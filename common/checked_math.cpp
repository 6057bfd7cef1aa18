/*
 * Out-of-line halves of the checked arithmetic: the inline Real operators call these only for a
 * non-finite result or an ordered comparison. Each one either lets a NaN operand pass through or
 * throws FloatError carrying its fault's message.
 */
#include "common/checked_math.h"

namespace quarnel {

const char* FloatFaultMessage(FloatFault fault) noexcept {
  switch (fault) {
    case FloatFault::InvalidOperation:
      return "Invalid floating point operation";
    case FloatFault::DivisionByZero:
      return "Floating point division by zero";
    case FloatFault::Overflow:
      return "Floating point overflow";
    case FloatFault::Underflow:
      return "Floating point underflow";
  }
  // Reached only for a value outside the four enumerators; it falls back to the invalid-operation
  // message.
  return "Invalid floating point operation";
}

FloatError::FloatError(FloatFault fault)
    : std::runtime_error(FloatFaultMessage(fault)), fault_(fault) {}

void RaiseFloatFault(FloatFault fault) {
  throw FloatError(fault);
}

Real Real::CheckedNonFinite(double r, Real a, Real b) {
  if (a.IsNaN() || b.IsNaN()) return Real(r);
  // Operands here are never infinite (nothing produces infinity), so a
  // non-finite result from finite operands is a fault of this operation.
  if (std::isnan(r)) RaiseFloatFault(FloatFault::InvalidOperation);
  RaiseFloatFault(FloatFault::Overflow);
}

Real Real::DivideNonFinite(Real a, Real b) {
  // A NaN operand gives a NaN quotient without a fault, even when b is zero.
  if (a.IsNaN() || b.IsNaN()) return Real(a.v_ / b.v_);
  if (b.v_ == 0.0) {
    // 0/0 throws InvalidOperation and 5/0 throws DivisionByZero.
    RaiseFloatFault(a.v_ == 0.0 ? FloatFault::InvalidOperation : FloatFault::DivisionByZero);
  }
  // Here b is nonzero, so only an overflow remains, as in 1e308 / 1e-10.
  return CheckedNonFinite(a.v_ / b.v_, a, b);
}

void Real::Ordered(Real a, Real b) {
  if (a.IsNaN() || b.IsNaN()) RaiseFloatFault(FloatFault::InvalidOperation);
}

Real Exp(Real x) {
  if (x.IsNaN()) return x;
  const double r = std::exp(x.value());
  // Only infinity is checked: a very negative x underflows to 0 without a fault.
  if (std::isinf(r)) RaiseFloatFault(FloatFault::Overflow);
  return Real(r);
}

Real Ln(Real x) {
  if (x.IsNaN()) return x;
  if (x.value() == 0.0) RaiseFloatFault(FloatFault::DivisionByZero);
  if (x.value() < 0.0) RaiseFloatFault(FloatFault::InvalidOperation);
  return Real(std::log(x.value()));
}

Real Sqrt(Real x) {
  if (x.IsNaN()) return x;
  if (x.value() < 0.0) RaiseFloatFault(FloatFault::InvalidOperation);
  return Real(std::sqrt(x.value()));
}

// Unchecked: a finite argument always gives a finite result, and NaN passes through.
Real Sin(Real x) {
  return Real(std::sin(x.value()));
}
Real Cos(Real x) {
  return Real(std::cos(x.value()));
}

}  // namespace quarnel
