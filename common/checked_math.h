// Checked floating-point arithmetic.
//
// The calculation treats an invalid operation, a division by zero and an
// overflow as errors, not as NaN or infinity: each one throws FloatError with
// the message the user would see. Underflow and inexact results pass silently.
// A quiet NaN operand (a blank field) propagates through arithmetic without an
// error, but an ordered comparison with a NaN operand is an invalid operation;
// equality tests never throw. Hardware traps are never enabled: every check is
// made on the result of the operation.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace quarnel {

// Underflow is not a fault of the arithmetic itself; it is raised where a
// result of zero would be taken for "nothing" (an element value).
enum class FloatFault { InvalidOperation, DivisionByZero, Overflow, Underflow };

class FloatError : public std::runtime_error {
 public:
  explicit FloatError(FloatFault fault);
  FloatFault fault() const noexcept { return fault_; }

 private:
  FloatFault fault_;
};

// The user-visible message of a fault ("Floating point overflow", ...).
const char* FloatFaultMessage(FloatFault fault) noexcept;

[[noreturn]] void RaiseFloatFault(FloatFault fault);

// A double whose arithmetic, comparisons and elementary functions are checked.
class Real {
 public:
  constexpr Real() = default;
  constexpr Real(double v) : v_(v) {}  // NOLINT: implicit on purpose, for formulas
  constexpr double value() const { return v_; }
  bool IsNaN() const { return std::isnan(v_); }

  friend Real operator+(Real a, Real b) { return Checked(a.v_ + b.v_, a, b); }
  friend Real operator-(Real a, Real b) { return Checked(a.v_ - b.v_, a, b); }
  friend Real operator*(Real a, Real b) { return Checked(a.v_ * b.v_, a, b); }
  friend Real operator/(Real a, Real b) {
    const double r = a.v_ / b.v_;
    return std::isfinite(r) ? Real(r) : DivideNonFinite(a, b);
  }
  friend Real operator-(Real a) { return Real(-a.v_); }
  Real& operator+=(Real b) { return *this = *this + b; }
  Real& operator-=(Real b) { return *this = *this - b; }
  Real& operator*=(Real b) { return *this = *this * b; }
  Real& operator/=(Real b) { return *this = *this / b; }

  friend bool operator==(Real a, Real b) { return a.v_ == b.v_; }
  friend bool operator<(Real a, Real b) { return Ordered(a, b), a.v_ < b.v_; }
  friend bool operator>(Real a, Real b) { return Ordered(a, b), a.v_ > b.v_; }
  friend bool operator<=(Real a, Real b) { return Ordered(a, b), a.v_ <= b.v_; }
  friend bool operator>=(Real a, Real b) { return Ordered(a, b), a.v_ >= b.v_; }

 private:
  // A finite result is the common case and stays inline; the others decide
  // between a fault and a NaN operand that propagates, out of line.
  static Real Checked(double r, Real a, Real b) {
    return std::isfinite(r) ? Real(r) : CheckedNonFinite(r, a, b);
  }
  static Real CheckedNonFinite(double r, Real a, Real b);
  static Real DivideNonFinite(Real a, Real b);
  static void Ordered(Real a, Real b);
  double v_ = 0.0;
};

Real Exp(Real x);   // overflow beyond the double range; underflow gives 0
Real Ln(Real x);    // ln 0: division by zero; ln of a negative number: invalid
Real Sqrt(Real x);  // square root of a negative number: invalid
Real Sin(Real x);
Real Cos(Real x);
inline Real Abs(Real x) {
  return Real(std::fabs(x.value()));
}

}  // namespace quarnel
