#include "filtertf/ladder_analysis.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

#include "common/math_constants.h"
#include "filtertf/filter_vocabulary.h"

namespace quarnel {
namespace {

using Complex = std::complex<double>;

constexpr double kLog10Of2 = 0.30102999566398120;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A resonator detuned by no more than this (|ω²LC − 1|) is at its
// resonance: the element values and ω themselves carry a few units of
// rounding.
constexpr double kResonanceSnap = 32 * DBL_EPSILON;

// The running product is rescaled when its largest entry leaves
// [2^-kRescaleBits, 2^kRescaleBits].
constexpr int kRescaleBits = 64;

// A complex product without the infinity and NaN recovery of operator*
// (every operand here is finite), which is several times faster.
Complex Mul(const Complex& a, const Complex& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

double MaxPart(const Complex& z) {
  return std::max(std::fabs(z.real()), std::fabs(z.imag()));
}

Complex TimesPowerOfTwo(const Complex& z, long e) {
  const int k = static_cast<int>(std::clamp(e, -4000L, 4000L));
  return {std::ldexp(z.real(), k), std::ldexp(z.imag(), k)};
}

// A complex number v · 2^e with the larger part of v in [0.5, 1), or v = 0.
struct Scaled {
  Complex v;
  long e = 0;

  static Scaled Of(Complex v, long e) {
    Scaled s{v, e};
    s.Normalize();
    return s;
  }
  void Normalize() {
    const double m = MaxPart(v);
    if (m == 0 || !std::isfinite(m)) {
      if (m == 0) e = 0;
      return;
    }
    int k = 0;
    std::frexp(m, &k);
    v = TimesPowerOfTwo(v, -k);
    e += k;
  }
  bool IsZero() const { return v == Complex(0, 0); }
  bool IsFinite() const { return std::isfinite(v.real()) && std::isfinite(v.imag()); }
  // log10 |value|; value not zero.
  double Log10Abs() const { return std::log10(std::abs(v)) + static_cast<double>(e) * kLog10Of2; }
};

Scaled Add(const Scaled& a, const Scaled& b) {
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  if (a.e >= b.e) return Scaled::Of(a.v + TimesPowerOfTwo(b.v, b.e - a.e), a.e);
  return Scaled::Of(TimesPowerOfTwo(a.v, a.e - b.e) + b.v, b.e);
}

Scaled Times(const Scaled& a, double w) {  // w > 0 and finite
  int k = 0;
  const double f = std::frexp(w, &k);
  return Scaled::Of(a.v * f, a.e + k);
}

// a / b for b not zero, as a complex number; parts below the double range
// become 0, parts above it are not expected (|a/b| is a reflection or a
// delay).
Complex Divide(const Scaled& a, const Scaled& b) {
  return TimesPowerOfTwo(a.v / b.v, a.e - b.e);
}

// The immittance of an arm, normalized: an impedance over R0 for a series
// arm, an admittance times R0 for a shunt arm, with its derivative by ω.
struct Immittance {
  bool infinite = false;
  Complex value;
  Complex derivative;
  bool has_derivative = true;
};

// Series arm impedance and shunt arm admittance share four forms, written
// with `own` the element whose immittance grows with ω (L of a series arm,
// C of a shunt arm) and `other` the other one:
//   Own:      jωa
//   Other:    −j/(ωb)
//   Sum:      j(ωa − 1/(ωb))        (a and b in series for an impedance)
//   Parallel: jωa / (1 − ω²ab)      (a and b in parallel for an impedance)
enum class Form { Own, Other, Sum, Parallel };

Immittance Evaluate(Form form, double a, double b, double w) {
  Immittance im;
  const Complex j(0, 1);
  if (std::isinf(w)) {
    im.has_derivative = false;
    im.infinite = form == Form::Own || form == Form::Sum;
    return im;  // Other and Parallel tend to 0
  }
  if (w == 0) {
    switch (form) {
      case Form::Own:
      case Form::Parallel:
        im.value = 0;
        im.derivative = j * a;
        return im;
      case Form::Other:
      case Form::Sum:
        im.infinite = true;
        im.has_derivative = false;
        return im;
    }
  }
  switch (form) {
    case Form::Own:
      im.value = j * (w * a);
      im.derivative = j * a;
      break;
    case Form::Other:
      im.value = -j / (w * b);
      im.derivative = j / (w * w * b);
      break;
    case Form::Sum: {
      double d = (w * a) * (w * b) - 1.0;
      if (std::fabs(d) <= kResonanceSnap) d = 0;
      im.value = j * (d / (w * b));
      im.derivative = j * (a + 1.0 / (w * w * b));
      break;
    }
    case Form::Parallel: {
      const double p = (w * a) * (w * b);
      double d = 1.0 - p;
      if (std::fabs(d) <= kResonanceSnap) d = 0;
      if (d == 0) {
        im.infinite = true;
        im.has_derivative = false;
        return im;
      }
      im.value = j * (w * a / d);
      im.derivative = j * (a * (1.0 + p) / (d * d));
      break;
    }
  }
  if (!std::isfinite(im.value.real()) || !std::isfinite(im.value.imag())) {
    // Beyond the double range: as good as infinite.
    im.infinite = true;
    im.has_derivative = false;
  }
  return im;
}

// An arm of two resonators without losses. With x = ω², Da = 1 − xLaCa,
// Db = 1 − xLbCb and q = (1 − x·u1)(1 − x·u2) (filtertf/ladder_circuit.h),
//   in parallel: Z = jωLb·Da/q,  Y = −j·q/(ωLb·Da)
//   in series:   Y = jωCa·Db/q,  Z = −j·q/(ωCa·Db)
// The arm's own form, the one that vanishes at DC (an impedance of the pair
// in parallel in the line, an admittance of the pair in series to ground), is
// j·g with g = ωcD/q; the other form is −j·h with h = q/(ωcD). Each factor
// within kResonanceSnap of 0 is 0, so the arm is exactly open or short at
// its resonances. With D' = −2ωt (t = LaCa or LbCb) and
// q' = −2ω(u1 + u2 − 2x·u1·u2):
//   g' = c(D + ωD')/q − ωcD·q'/q²,   h' = (ωD·q' − q(D + ωD'))/(ω²cD²).
Immittance EvaluatePair(const Arm& arm, double w, bool own) {
  Immittance im;
  const Complex j(0, 1);
  const bool parallel = arm.kind == ArmKind::ResonatorsInParallel;
  const double c = parallel ? arm.inductance2 : arm.capacitance;
  if (std::isinf(w)) {
    // g falls as 1/ω (−1/(ωCb) or −1/(ωLa)): the own form tends to 0.
    im.has_derivative = false;
    im.infinite = !own;
    return im;
  }
  if (w == 0) {
    if (!own) {
      im.infinite = true;
      im.has_derivative = false;
      return im;
    }
    im.value = 0;
    im.derivative = j * c;  // D(0) = q(0) = 1
    return im;
  }
  auto one_minus = [w](double a, double b) {  // 1 − ω²ab, snapped
    double d = 1.0 - (w * a) * (w * b);
    if (std::fabs(d) <= kResonanceSnap) d = 0;
    return d;
  };
  const double t = parallel ? arm.inductance * arm.capacitance : arm.inductance2 * arm.capacitance2;
  const double d = parallel ? one_minus(arm.inductance, arm.capacitance)
                            : one_minus(arm.inductance2, arm.capacitance2);
  const ResonatorPairFactors f = PairFactors(arm);
  const double x = w * w;
  double q1 = 1.0 - x * f.u1;
  double q2 = 1.0 - x * f.u2;
  if (std::fabs(q1) <= kResonanceSnap) q1 = 0;
  if (std::fabs(q2) <= kResonanceSnap) q2 = 0;
  const double q = q1 * q2;
  const double dq = -2.0 * w * (f.u1 * q2 + f.u2 * q1);
  const double dd = -2.0 * w * t;
  if (own) {
    if (q == 0) {
      im.infinite = true;
      im.has_derivative = false;
      return im;
    }
    const double g = w * c * d / q;
    im.value = j * g;
    im.derivative = j * (c * (d + w * dd) / q - w * c * d * dq / (q * q));
  } else {
    if (d == 0) {
      im.infinite = true;
      im.has_derivative = false;
      return im;
    }
    const double h = q / (w * c * d);
    im.value = -j * h;
    im.derivative = -j * ((w * d * dq - q * (d + w * dd)) / (w * w * c * d * d));
  }
  if (!std::isfinite(im.value.imag())) {
    im.infinite = true;
    im.has_derivative = false;
  } else if (!std::isfinite(im.derivative.imag())) {
    im.has_derivative = false;
  }
  return im;
}

// Whether an arm of two resonators shows its own form (see EvaluatePair) in
// its placement.
bool PairOwnForm(const Arm& arm) {
  return (arm.kind == ArmKind::ResonatorsInParallel) == (arm.placement == ArmPlacement::Series);
}

Immittance LosslessImmittance(const Arm& arm, double w) {
  const bool series = arm.placement == ArmPlacement::Series;
  // `own` is the element whose immittance rises with ω in this placement.
  const double own = series ? arm.inductance : arm.capacitance;
  const double other = series ? arm.capacitance : arm.inductance;
  switch (arm.kind) {
    case ArmKind::Inductor:
      return series ? Evaluate(Form::Own, arm.inductance, 0, w)
                    : Evaluate(Form::Other, 0, arm.inductance, w);
    case ArmKind::Capacitor:
      return series ? Evaluate(Form::Other, 0, arm.capacitance, w)
                    : Evaluate(Form::Own, arm.capacitance, 0, w);
    case ArmKind::SeriesLC:
      // An impedance sum in the line, an admittance of the parallel kind to
      // ground.
      return Evaluate(series ? Form::Sum : Form::Parallel, own, other, w);
    case ArmKind::ParallelLC:
      return Evaluate(series ? Form::Parallel : Form::Sum, own, other, w);
    case ArmKind::ResonatorsInParallel:
    case ArmKind::ResonatorsInSeries:
      return EvaluatePair(arm, w, PairOwnForm(arm));
  }
  return {};
}

// The same four forms with lossy parts: an element's immittance that rises
// with ω is ωx·k with k = 1/Q + j (an inductor's R + jωL, a capacitor's
// G + jωC), so
//   Own:      ωa·ka
//   Other:    1/(ωb·kb)
//   Sum:      ωa·ka + 1/(ωb·kb)
//   Parallel: ωa·ka / (1 + ω²ab·ka·kb)
// with derivatives a·ka, −1/(ω²b·kb), their sum, and
// a·ka·(1 − ω²ab·ka·kb)/(1 + ω²ab·ka·kb)². At 0 and at infinite ω the limits
// are those of the lossless parts.
Immittance EvaluateLossy(Form form, double a, double b, Complex ka, Complex kb, double w) {
  if (std::isinf(w) || w == 0) {
    Immittance im = Evaluate(form, a, b, w);
    if (w == 0 && !im.infinite) im.derivative = a * ka;
    return im;
  }
  Immittance im;
  const Complex own = (w * a) * ka;
  const Complex other = (w * b) * kb;
  switch (form) {
    case Form::Own:
      im.value = own;
      im.derivative = a * ka;
      break;
    case Form::Other:
      im.value = 1.0 / other;
      im.derivative = -1.0 / (w * other);
      break;
    case Form::Sum:
      im.value = own + 1.0 / other;
      im.derivative = a * ka - 1.0 / (w * other);
      break;
    case Form::Parallel: {
      const Complex p = Mul(own, other);
      const Complex d = 1.0 + p;
      if (d == Complex(0, 0)) {
        im.infinite = true;
        im.has_derivative = false;
        return im;
      }
      im.value = own / d;
      im.derivative = a * ka * (1.0 - p) / (d * d);
      break;
    }
  }
  if (!std::isfinite(im.value.real()) || !std::isfinite(im.value.imag())) {
    im.infinite = true;
    im.has_derivative = false;
  }
  return im;
}

// 1/Q + j: the factor of ωL or ωC in a part's immittance.
Complex LossFactor(double q) {
  return {1.0 / q, 1.0};
}

// The losses of a circuit's parts, for all of its arms at one frequency.
struct PartLosses {
  bool lossy = false;
  Complex kl;  // LossFactor of the inductors
  Complex kc;  // and of the capacitors
  explicit PartLosses(const LadderCircuit& circuit)
      : lossy(HasLosses(circuit)),
        kl(LossFactor(circuit.inductor_q)),
        kc(LossFactor(circuit.capacitor_q)) {}
};

// An arm of two resonators with lossy parts, from its resonators: with
// zL = ωL·kl and yC = ωC·kc, the series LC has Za = zLa + 1/yCa and the
// parallel LC Yb = yCb + 1/zLb, whose derivatives are (zLa − 1/yCa)/ω and
// (yCb − 1/zLb)/ω. In parallel Y = 1/Za + Yb, in series Z = Za + 1/Yb; the
// other immittance is the reciprocal. At 0 and at infinite ω the limits are
// those of the lossless parts, the slope at 0 that of the part that the arm
// starts with (Lb·kl in parallel, Ca·kc in series).
Immittance EvaluateLossyPair(const Arm& arm, double w, const PartLosses& losses) {
  const bool own = PairOwnForm(arm);
  const bool parallel = arm.kind == ArmKind::ResonatorsInParallel;
  if (std::isinf(w) || w == 0) {
    Immittance im = EvaluatePair(arm, w, own);
    if (w == 0 && !im.infinite)
      im.derivative = parallel ? arm.inductance2 * losses.kl : arm.capacitance * losses.kc;
    return im;
  }
  const Complex zla = (w * arm.inductance) * losses.kl;
  const Complex yca = (w * arm.capacitance) * losses.kc;
  const Complex zlb = (w * arm.inductance2) * losses.kl;
  const Complex ycb = (w * arm.capacitance2) * losses.kc;
  const Complex za = zla + 1.0 / yca;
  const Complex dza = (zla - 1.0 / yca) / w;
  const Complex yb = ycb + 1.0 / zlb;
  const Complex dyb = (ycb - 1.0 / zlb) / w;
  // The immittance of the pair as joined (Y in parallel, Z in series).
  Complex v;
  Complex dv;
  if (parallel) {
    v = 1.0 / za + yb;
    dv = -dza / (za * za) + dyb;
  } else {
    v = za + 1.0 / yb;
    dv = dza - dyb / (yb * yb);
  }
  Immittance im;
  // In parallel in the line and in series to ground the arm shows the
  // reciprocal.
  const bool reciprocal = parallel == (arm.placement == ArmPlacement::Series);
  if (reciprocal) {
    im.value = 1.0 / v;
    im.derivative = -dv / (v * v);
  } else {
    im.value = v;
    im.derivative = dv;
  }
  if (!std::isfinite(im.value.real()) || !std::isfinite(im.value.imag())) {
    im.infinite = true;
    im.has_derivative = false;
  } else if (!std::isfinite(im.derivative.real()) || !std::isfinite(im.derivative.imag())) {
    im.has_derivative = false;
  }
  return im;
}

Immittance LossyImmittance(const Arm& arm, double w, const PartLosses& losses) {
  const bool series = arm.placement == ArmPlacement::Series;
  const double own = series ? arm.inductance : arm.capacitance;
  const double other = series ? arm.capacitance : arm.inductance;
  const Complex k_own = series ? losses.kl : losses.kc;
  const Complex k_other = series ? losses.kc : losses.kl;
  switch (arm.kind) {
    case ArmKind::Inductor:
    case ArmKind::Capacitor:
      return (arm.kind == ArmKind::Inductor) == series
                 ? EvaluateLossy(Form::Own, own, 0, k_own, k_other, w)
                 : EvaluateLossy(Form::Other, 0, other, k_own, k_other, w);
    case ArmKind::SeriesLC:
      return EvaluateLossy(series ? Form::Sum : Form::Parallel, own, other, k_own, k_other, w);
    case ArmKind::ParallelLC:
      return EvaluateLossy(series ? Form::Parallel : Form::Sum, own, other, k_own, k_other, w);
    case ArmKind::ResonatorsInParallel:
    case ArmKind::ResonatorsInSeries:
      return EvaluateLossyPair(arm, w, losses);
  }
  return {};
}

Immittance ArmImmittance(const Arm& arm, double w, double r0, const PartLosses& losses) {
  const bool series = arm.placement == ArmPlacement::Series;
  Immittance im = losses.lossy ? LossyImmittance(arm, w, losses) : LosslessImmittance(arm, w);
  if (!im.infinite) {
    const double k = series ? 1.0 / r0 : r0;
    im.value *= k;
    im.derivative *= k;
    if (!std::isfinite(im.value.real()) || !std::isfinite(im.value.imag())) {
      im.infinite = true;
      im.has_derivative = false;
    }
  }
  return im;
}

// The chain product [[A, B], [C, D]] · 2^exponent and its derivative by ω
// (same exponent).
struct Chain {
  Complex m[2][2] = {{1, 0}, {0, 1}};
  Complex dm[2][2] = {{0, 0}, {0, 0}};
  long exponent = 0;
  bool has_derivative = true;
  bool transmission_zero = false;
  bool degenerate = false;

  void Rescale(bool always) {
    static const double kHigh = std::ldexp(1.0, kRescaleBits);
    static const double kLow = std::ldexp(1.0, -kRescaleBits);
    double largest = 0;
    for (const auto& row : m)
      for (const Complex& z : row)
        largest = std::max(largest, MaxPart(z));
    if (largest == 0) {
      degenerate = true;
      return;
    }
    if (!always && largest < kHigh && largest > kLow) return;
    int k = 0;
    std::frexp(largest, &k);
    // A power of two scales exactly; beyond the normal range of the factor
    // itself the parts are scaled one by one.
    const bool direct = k > -1000 && k < 1000;
    const double factor = direct ? std::ldexp(1.0, -k) : 0.0;
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        m[r][c] = direct ? m[r][c] * factor : TimesPowerOfTwo(m[r][c], -k);
        dm[r][c] = direct ? dm[r][c] * factor : TimesPowerOfTwo(dm[r][c], -k);
      }
    }
    exponent += k;
  }

  void Append(const Arm& arm, const Immittance& im) {
    const bool series = arm.placement == ArmPlacement::Series;
    if (im.infinite) {
      // The arm's matrix divided by its immittance: [[0, 1], [0, 0]] in the
      // line, [[0, 0], [1, 0]] to ground. The scale left out is infinite.
      transmission_zero = true;
      has_derivative = false;
      if (series) {
        m[0][1] = m[0][0];
        m[1][1] = m[1][0];
        m[0][0] = m[1][0] = 0;
      } else {
        m[0][0] = m[0][1];
        m[1][0] = m[1][1];
        m[0][1] = m[1][1] = 0;
      }
      return;
    }
    const Complex v = im.value;
    const Complex dv = im.derivative;
    if (series) {
      // [[A, B], [C, D]] · [[1, z], [0, 1]] = [[A, Az + B], [C, Cz + D]]
      for (int r = 0; r < 2; ++r) {
        dm[r][1] = Mul(dm[r][0], v) + dm[r][1] + Mul(m[r][0], dv);
        m[r][1] = Mul(m[r][0], v) + m[r][1];
      }
    } else {
      // [[A, B], [C, D]] · [[1, 0], [y, 1]] = [[A + By, B], [C + Dy, D]]
      for (int r = 0; r < 2; ++r) {
        dm[r][0] = dm[r][0] + Mul(dm[r][1], v) + Mul(m[r][1], dv);
        m[r][0] = m[r][0] + Mul(m[r][1], v);
      }
    }
    if (!im.has_derivative) has_derivative = false;
  }

  Scaled Entry(int r, int c) const { return Scaled::Of(m[r][c], exponent); }
  Scaled DerivativeEntry(int r, int c) const { return Scaled::Of(dm[r][c], exponent); }
};

bool DerivativeFinite(const Chain& chain) {
  for (const auto& row : chain.dm)
    for (const Complex& z : row)
      if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return false;
  return true;
}

}  // namespace

AnalysisPoint AnalyzeLadder(const LadderCircuit& circuit, double frequency_hz) {
  if (std::isnan(frequency_hz) || frequency_hz < 0)
    throw std::invalid_argument("frequency must be 0 or positive");
  const double rs = circuit.source_resistance;
  const bool resistive_source = rs > 0;
  if (!resistive_source && !circuit.load_resistance)
    throw std::invalid_argument("a ladder needs a source or a load resistance");
  // Impedances are normalized to r0.
  const double r0 = resistive_source ? rs : *circuit.load_resistance;
  if (!(r0 > 0) || !std::isfinite(r0))
    throw std::invalid_argument("the terminating resistances must be positive");

  AnalysisPoint point;
  point.frequency = frequency_hz;
  const double w = frequency_hz * kTwoPi;

  const PartLosses losses(circuit);
  Chain chain;
  for (const Arm& arm : circuit.arms) {
    chain.Append(arm, ArmImmittance(arm, w, r0, losses));
    chain.Rescale(false);
    if (chain.degenerate) break;
  }
  if (chain.degenerate) {
    point.transmission_zero = true;
    return point;
  }
  chain.Rescale(true);

  // Vs/V2 = A + B·gl + rn·(C + D·gl), with gl = R0/RL (0 for an open output)
  // and rn = Rs/R0; the input impedance over R0 is (A + B·gl)/(C + D·gl).
  const double gl = circuit.load_resistance ? r0 / *circuit.load_resistance : 0.0;
  const double rn = rs / r0;
  auto combine = [&](const Scaled& x, const Scaled& y) {
    return gl > 0 ? Add(x, Times(y, gl)) : x;
  };
  const Scaled num = combine(chain.Entry(0, 0), chain.Entry(0, 1));
  const Scaled den = combine(chain.Entry(1, 0), chain.Entry(1, 1));
  const Scaled n = rn > 0 ? Add(num, Times(den, rn)) : num;

  if (resistive_source) {
    // Γ = (Zin − Rs)/(Zin + Rs) = (num − rn·den)/(num + rn·den).
    Scaled minus = Times(den, rn);
    minus.v = -minus.v;
    const Scaled top = Add(num, minus);
    if (!n.IsZero()) {
      point.has_return_loss = true;
      if (top.IsZero()) {
        point.matched = true;
      } else {
        point.return_loss_db = -20.0 * (top.Log10Abs() - n.Log10Abs());
      }
    }
  }

  if (chain.transmission_zero || n.IsZero() || !n.IsFinite()) {
    point.transmission_zero = true;
    return point;
  }
  double loss = 20.0 * n.Log10Abs();
  if (resistive_source && circuit.load_resistance)
    loss -= 10.0 * (std::log10(4.0) + std::log10(gl) + std::log10(rn));
  point.loss_db = loss;

  if (chain.has_derivative && DerivativeFinite(chain) && !std::isinf(w)) {
    const Scaled dnum = combine(chain.DerivativeEntry(0, 0), chain.DerivativeEntry(0, 1));
    const Scaled dden = combine(chain.DerivativeEntry(1, 0), chain.DerivativeEntry(1, 1));
    const Scaled dn = rn > 0 ? Add(dnum, Times(dden, rn)) : dnum;
    // The delay is d arg(Vs/V2)/dω = Im(N'/N).
    const double delay = dn.IsZero() ? 0.0 : Divide(dn, n).imag();
    if (std::isfinite(delay)) {
      point.has_group_delay = true;
      point.group_delay_s = delay;
    }
  }
  return point;
}

std::vector<double> SweepFrequencies(double start, double stop, int points, bool logarithmic) {
  // A linear sweep may start at DC; a logarithmic one cannot.
  if (!(logarithmic ? start > 0 : start >= 0) || !(stop > start) || !std::isfinite(stop) ||
      points < 2) {
    throw std::invalid_argument(
        "a sweep needs start < stop, 0 < start (logarithmic) or 0 <= start (linear), and at "
        "least 2 points");
  }
  std::vector<double> f(static_cast<std::size_t>(points));
  const double steps = points - 1;
  if (logarithmic) {
    const double ls = std::log(start);
    const double span = std::log(stop) - ls;
    for (int i = 0; i < points; ++i)
      f[static_cast<std::size_t>(i)] = std::exp(ls + span * (i / steps));
  } else {
    for (int i = 0; i < points; ++i)
      f[static_cast<std::size_t>(i)] = start + (stop - start) * (i / steps);
  }
  f.front() = start;
  f.back() = stop;
  return f;
}

std::vector<BandEdge> DesignBandEdges(const FilterSpec& state) {
  if (IsBandForm(state.filter_form)) {
    return {{"fc1", state.fc1, true},
            {"fc2", state.fc2, true},
            {"fs1", state.fs1, false},
            {"fs2", state.fs2, false}};
  }
  return {{"fc", state.fc, true}, {"fs", state.fs, false}};
}

std::array<double, 2> PrototypeToFrequencies(const FilterSpec& s, double omega) {
  const double fc = s.fc;
  const double fb = s.fb;
  switch (s.filter_form) {
    case FilterForm::LPF:
      return {omega * fc, omega * fc};
    case FilterForm::HPF: {
      const double f = omega == 0 ? kInfinity : fc / omega;
      return {f, f};
    }
    case FilterForm::BPF: {
      // (f² − fo²)/(f·fb) = ±omega
      const double upper = (omega * fb + std::sqrt(omega * fb * omega * fb + 4 * fc * fc)) / 2;
      return {fc * fc / upper, upper};
    }
    case FilterForm::BEF: {
      // f·fb/|fo² − f²| = omega
      if (omega == 0) return {0.0, kInfinity};
      const double root = std::sqrt(fb * fb + 4 * fc * fc * omega * omega);
      return {2 * fc * fc * omega / (fb + root), (fb + root) / (2 * omega)};
    }
  }
  return {0, 0};
}

namespace {

// The passband in the angle θ of the prototype frequency omega = cos θ,
// 0 ≤ θ ≤ π/2, which spaces the equal-ripple peaks evenly. Its image in Hz
// on one branch of the design (the lower or upper side of a band form).
class PassbandAngle {
 public:
  PassbandAngle(const LadderCircuit& circuit, const FilterSpec& state)
      : circuit_(circuit), state_(state) {}

  // The frequency at θ. The cosine is clamped: θ at or a rounding past π/2
  // is omega 0, never a negative frequency.
  double Frequency(double theta, std::size_t branch) const {
    const double omega = theta >= kPi / 2 ? 0.0 : std::clamp(std::cos(theta), 0.0, 1.0);
    return PrototypeToFrequencies(state_, omega)[branch];
  }

  // The loss at θ; infinite at a transmission zero.
  double Loss(double theta, std::size_t branch) const {
    const AnalysisPoint p = AnalyzeLadder(circuit_, Frequency(theta, branch));
    return p.transmission_zero ? kInfinity : p.loss_db;
  }

 private:
  const LadderCircuit& circuit_;
  const FilterSpec& state_;
};

struct Sample {
  double loss = kInfinity;
  double theta = 0;
  std::size_t branch = 0;
};

// The smallest value of f in [lo, hi] by golden-section steps from a bracket
// that holds one minimum, down to a width of `tolerance`: {x, f(x)}.
template <typename F>
std::pair<double, double> GoldenMinimumOf(F f, double lo, double hi, double tolerance) {
  constexpr double kGolden = 0.6180339887498949;
  double x1 = hi - kGolden * (hi - lo);
  double x2 = lo + kGolden * (hi - lo);
  double f1 = f(x1);
  double f2 = f(x2);
  while (hi - lo > tolerance) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - kGolden * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + kGolden * (hi - lo);
      f2 = f(x2);
    }
  }
  return f1 < f2 ? std::pair{x1, f1} : std::pair{x2, f2};
}

// The smallest loss in [lo, hi] of one branch of the passband.
Sample GoldenMinimum(const PassbandAngle& band, std::size_t branch, double lo, double hi,
                     double tolerance) {
  const auto [x, loss] =
      GoldenMinimumOf([&](double theta) { return band.Loss(theta, branch); }, lo, hi, tolerance);
  return Sample{loss, x, branch};
}

// Intervals of the coarse scan over [0, π/2]. For an equal-ripple ladder of
// order n ≥ 64 it is n: the scan then falls on every ripple peak (odd
// multiples of π/2n) and on every valley between two of them.
constexpr int kMinimumScanIntervals = 64;

// How far (dB) the scan must beat the closed-form points to be refined:
// rounding lets a point come out a hair below a peak, and only a clear
// excess means the peaks are not where the characteristic puts them.
constexpr double kScanMargin = 1e-9;

// The width in θ down to which a bracket is refined.
constexpr double kRefineTolerance = 1e-12;

// How many of the samples' minima, the least first, are refined.
constexpr std::size_t kRefinedMinima = 4;

// Where the characteristic puts the largest transfer: the prototype's zero
// frequency (θ = π/2), the passband edge (θ = 0) and, for a characteristic
// with Chebyshev peaks, the ripple peaks θ = (2k − 1)π/2n; in this order.
std::vector<double> ClosedFormAngles(bool chebyshev_peaks, std::int32_t n) {
  std::vector<double> angles = {kPi / 2, 0.0};
  if (chebyshev_peaks) {
    for (std::int32_t k = 1; 2 * k - 1 <= n; ++k)
      angles.push_back((2.0 * k - 1.0) * kPi / (2.0 * n));
  }
  return angles;
}

// Whether the inner scan point i (0 < i < intervals) is one of the
// closed-form angles; the ends always are.
bool IsClosedFormPoint(int i, int intervals, bool chebyshev_peaks, std::int32_t n) {
  return chebyshev_peaks && intervals == n && i % 2 == 1;
}

}  // namespace

PassbandMaximum FindPassbandMaximum(const LadderCircuit& circuit, const FilterSpec& state) {
  const std::int32_t n = std::max<std::int32_t>(circuit.prototype_order, 1);
  const PassbandAngle band(circuit, state);
  const std::size_t branches = IsBandForm(state.filter_form) ? 2 : 1;
  auto sample_at = [&](double theta, Sample& best) {
    for (std::size_t b = 0; b < branches; ++b) {
      const double loss = band.Loss(theta, b);
      if (loss < best.loss) best = {loss, theta, b};
    }
  };

  // The closed-form points first.
  const bool chebyshev_peaks = CharacteristicRowOf(state.characteristic).chebyshev_peaks;
  Sample known;
  for (double theta : ClosedFormAngles(chebyshev_peaks, n))
    sample_at(theta, known);

  // A coarse scan over the rest of [0, π/2], even in θ (which spaces the
  // equal-ripple peaks evenly). Golden-section steps then refine the best
  // minima of the samples (the closed-form points among them) between their
  // neighbours: the peaks of a ladder that is not the exact transform of its
  // prototype (rounded parts, coupled resonators) lie beside the closed-form
  // angles. A refined point counts only when it clearly beats the samples.
  const int intervals = std::max(kMinimumScanIntervals, static_cast<int>(n));
  auto scan_angle = [intervals](int i) { return i * kPi / (2.0 * intervals); };
  std::vector<std::pair<double, double>> samples[2];  // {θ, loss} per branch
  for (std::size_t b = 0; b < branches; ++b) {
    for (double theta : ClosedFormAngles(chebyshev_peaks, n))
      samples[b].emplace_back(theta, band.Loss(theta, b));
  }
  Sample scanned;
  for (int i = 1; i < intervals; ++i) {
    if (IsClosedFormPoint(i, intervals, chebyshev_peaks, n)) continue;
    for (std::size_t b = 0; b < branches; ++b) {
      const double theta = scan_angle(i);
      const double loss = band.Loss(theta, b);
      samples[b].emplace_back(theta, loss);
      if (loss < scanned.loss) scanned = {loss, theta, b};
    }
  }
  Sample best = known;
  if (scanned.loss < known.loss - kScanMargin) best = scanned;
  struct Minimum {
    double loss, lo, hi;
    std::size_t branch;
  };
  std::vector<Minimum> minima;
  for (std::size_t b = 0; b < branches; ++b) {
    std::vector<std::pair<double, double>>& v = samples[b];
    std::sort(v.begin(), v.end());
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double loss = v[i].second;
      if (!std::isfinite(loss)) continue;
      if ((i > 0 && v[i - 1].second < loss) || (i + 1 < v.size() && v[i + 1].second < loss))
        continue;
      minima.push_back(
          {loss, v[i > 0 ? i - 1 : i].first, v[i + 1 < v.size() ? i + 1 : i].first, b});
    }
  }
  std::sort(minima.begin(), minima.end(),
            [](const Minimum& a, const Minimum& b) { return a.loss < b.loss; });
  if (minima.size() > kRefinedMinima) minima.resize(kRefinedMinima);
  for (const Minimum& m : minima) {
    if (!(m.hi > m.lo)) continue;
    const Sample refined = GoldenMinimum(band, m.branch, m.lo, m.hi, kRefineTolerance);
    if (refined.loss < best.loss - kScanMargin) best = refined;
  }
  if (std::isinf(best.loss)) return {};
  return {true, best.loss, band.Frequency(best.theta, best.branch)};
}

namespace {

// Intervals of the scan of a band edge's side, at least; the
// characteristic asks more for a high order (its side_scan_per_order).
constexpr int kBandScanIntervals = 64;

// How many of the scan's extrema, the worst first, are refined: the scan
// puts at least two points on a ripple or lobe, so a lobe that it finds
// well behind the worst ones cannot overtake them.
constexpr std::size_t kBandRefinedExtrema = 4;

// The width in the scan's angle down to which an extremum is refined: the
// loss there is then within far less than 1e-9 dB of the extremum's.
constexpr double kBandRefineTolerance = 1e-7;

// The frequency at which the side of a band edge ends, away from the edge:
// 0 or infinity, or the centre of a band-stop filter.
double SideEnd(const FilterSpec& spec, const BandEdge& edge, bool below) {
  if (spec.filter_form == FilterForm::BEF && !edge.passband) return spec.fc;
  return below ? 0.0 : kInfinity;
}

// The side of a band edge, with the circuit whose loss it gives.
class EdgeSide {
 public:
  EdgeSide(const LadderCircuit& circuit, const FilterSpec& spec, const BandEdge& edge)
      : circuit_(circuit), side_(spec, edge) {}

  double Frequency(double t) const { return side_.Frequency(t); }

  // The loss at t; +infinity at a transmission zero.
  double Loss(double t) const {
    const AnalysisPoint p = AnalyzeLadder(circuit_, Frequency(t));
    return p.transmission_zero ? kInfinity : p.loss_db;
  }

 private:
  const LadderCircuit& circuit_;
  BandEdgeSide side_;
};

// The worst loss on the side of a band edge: the largest in a passband,
// the smallest in a stopband, as {t, loss} with the edge's own at t = 0. A
// scan, then golden-section steps on the worst extrema that it brackets.
std::pair<double, double> WorstOnSide(const EdgeSide& side, bool passband, double edge_loss,
                                      int intervals) {
  const double step = (kPi / 2) / intervals;
  // Worse is larger in a passband and smaller in a stopband: the search
  // minimizes `badness`, the loss with the passband's sign turned.
  const double sign = passband ? -1.0 : 1.0;
  std::vector<double> badness(static_cast<std::size_t>(intervals) + 1);
  badness[0] = sign * edge_loss;
  for (int i = 1; i <= intervals; ++i)
    badness[static_cast<std::size_t>(i)] = sign * side.Loss(i * step);
  // The scan's minima of the badness beyond the edge, the worst first.
  std::vector<int> extrema;
  for (int i = 1; i <= intervals; ++i) {
    const double b = badness[static_cast<std::size_t>(i)];
    if (b <= badness[static_cast<std::size_t>(i - 1)] &&
        (i == intervals || b <= badness[static_cast<std::size_t>(i + 1)]))
      extrema.push_back(i);
  }
  std::sort(extrema.begin(), extrema.end(), [&](int a, int b) {
    return badness[static_cast<std::size_t>(a)] < badness[static_cast<std::size_t>(b)];
  });
  if (extrema.size() > kBandRefinedExtrema) extrema.resize(kBandRefinedExtrema);
  std::pair<double, double> worst{0.0, badness[0]};
  for (int i : extrema) {
    const double b = badness[static_cast<std::size_t>(i)];
    std::pair<double, double> found{i * step, b};
    // A transmission zero, or the far end, stands as scanned.
    if (std::isfinite(b) && i < intervals) {
      found = GoldenMinimumOf([&](double t) { return sign * side.Loss(t); }, (i - 1) * step,
                              (i + 1) * step, kBandRefineTolerance);
      if (b < found.second) found = {i * step, b};
    }
    if (found.second < worst.second) worst = found;
  }
  return {worst.first, sign * worst.second};
}

}  // namespace

BandEdgeSide::BandEdgeSide(const FilterSpec& spec, const BandEdge& edge)
    : spec_(spec), edge_(edge) {
  const double f = edge.frequency;
  const double fc = spec.fc;
  const double fb = spec.fb;
  switch (spec.filter_form) {
    case FilterForm::LPF:
      omega_edge_ = f / fc;
      below_ = edge.passband;
      break;
    case FilterForm::HPF:
      omega_edge_ = fc / f;
      below_ = !edge.passband;
      break;
    case FilterForm::BPF:
      omega_edge_ = std::fabs(f * f - fc * fc) / (f * fb);
      branch_ = f > fc ? 1 : 0;
      below_ = (branch_ == 0) != edge.passband;
      break;
    case FilterForm::BEF:
      omega_edge_ = f * fb / std::fabs(fc * fc - f * f);
      branch_ = f > fc ? 1 : 0;
      below_ = (branch_ == 0) == edge.passband;
      break;
  }
}

double BandEdgeSide::Frequency(double t) const {
  if (t >= kPi / 2)
    return edge_.passband ? PrototypeToFrequencies(spec_, 0.0)[branch_]
                          : SideEnd(spec_, edge_, below_);
  if (t <= 0) return edge_.frequency;
  const double c = std::cos(t);
  const double omega = edge_.passband ? omega_edge_ * c : omega_edge_ / c;
  return PrototypeToFrequencies(spec_, omega)[branch_];
}

bool ChecksWholeSides(const FilterSpec& spec) {
  return spec.characteristic != Characteristic::WW && spec.characteristic != Characteristic::TW;
}

int SideScanIntervals(const FilterSpec& spec, std::int32_t prototype_order) {
  return std::max(kBandScanIntervals, CharacteristicRowOf(spec.characteristic).side_scan_per_order *
                                          std::max<std::int32_t>(prototype_order, 1));
}

SpecificationCheck CheckSpecification(const LadderCircuit& circuit, const FilterSpec& state) {
  SpecificationCheck check;
  check.maximum = FindPassbandMaximum(circuit, state);
  check.all_pass = true;
  const int intervals = SideScanIntervals(state, circuit.prototype_order);
  for (const BandEdge& edge : DesignBandEdges(state)) {
    EdgeCheck e;
    e.edge = edge;
    const AnalysisPoint p = AnalyzeLadder(circuit, edge.frequency);
    e.transmission_zero = p.transmission_zero;
    const double loss = p.transmission_zero ? kInfinity : p.loss_db;
    e.relative_loss_db =
        !p.transmission_zero && check.maximum.found ? loss - check.maximum.loss_db : 0.0;
    e.worst_frequency = edge.frequency;
    e.worst_transmission_zero = e.transmission_zero;
    e.worst_relative_loss_db = e.relative_loss_db;
    if (check.maximum.found && ChecksWholeSides(state)) {
      // The worst point of the edge's side takes the edge's place when it is
      // clearly worse (beyond the rounding of equal ripples).
      const EdgeSide side(circuit, state, edge);
      const auto [t, worst] = WorstOnSide(side, edge.passband, loss, intervals);
      const bool worse = edge.passband ? worst > loss + kScanMargin : worst < loss - kScanMargin;
      if (t > 0 && worse) {
        e.worst_frequency = side.Frequency(t);
        e.worst_transmission_zero = std::isinf(worst);
        e.worst_relative_loss_db = e.worst_transmission_zero ? 0.0 : worst - check.maximum.loss_db;
      }
    }
    e.limit_db = edge.passband ? state.ap : state.as;
    e.pass = check.maximum.found &&
             EdgePasses(edge, e.worst_transmission_zero, e.worst_relative_loss_db, state);
    check.all_pass = check.all_pass && e.pass;
    check.edges.push_back(e);
  }
  return check;
}

}  // namespace quarnel
