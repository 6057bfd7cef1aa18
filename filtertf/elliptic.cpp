#include "filtertf/elliptic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "common/checked_math.h"
#include "filtertf/elliptic_functions.h"
#include "filtertf/wide_float.h"

namespace quarnel {
namespace {

using wide::Complex;
using wide::Ops;

constexpr int kMaxN = kEllipticMaxOrder;
constexpr int kMaxHalf = kMaxN / 2 + 1;
constexpr double kLn10 = 2.302585092994045684;

// ---------------------------------------------------------------------------
// Inputs

void CheckSpecification(double ap, double ws) {
  if (std::isnan(ap) || std::isnan(ws)) RaiseFloatFault(FloatFault::InvalidOperation);
  if (ap == 0.0) RaiseFloatFault(FloatFault::DivisionByZero);  // ε = 0
  if (ap < 0.0) RaiseFloatFault(FloatFault::InvalidOperation);
  if (ws == 1.0) RaiseFloatFault(FloatFault::DivisionByZero);  // no transition band
  if (ws < 1.0) RaiseFloatFault(FloatFault::InvalidOperation);
  if (!std::isfinite(ap) || !std::isfinite(ws)) RaiseFloatFault(FloatFault::Overflow);
  // 10^(Ap/10) beyond the double range.
  if (ap * 0.1 * kLn10 > std::log(std::numeric_limits<double>::max())) {
    RaiseFloatFault(FloatFault::Overflow);
  }
}

void CheckOrderRange(std::int32_t n) {
  if (n < 1 || n > kEllipticMaxOrder) {
    throw EllipticRefusal(EllipticRefusalReason::OrderOutOfRange,
                          "an elliptic ladder of order " + std::to_string(n) +
                              " is not synthesized: orders 1 to " +
                              std::to_string(kEllipticMaxOrder) + " are");
  }
}

// ---------------------------------------------------------------------------
// The selectivity of the unmodified function that an even order maps

// sn(K/n, k): the lowest reflection zero of the unmodified even function of
// selectivity ξ = 1/k.
template <typename T>
T LowestZero(int n, T k, T kc) {
  return elliptic::Sn(T(1) / T(n), elliptic::Landen(k, kc));
}

// ξ − 1 = d > 0 as the modulus k = 1/ξ and its complement.
template <typename T>
elliptic::Modulus<T> ModulusOfSelectivity(T d) {
  const T xi = 1 + d;
  return {1 / xi, Ops<T>::Sqrt(d * (d + 2)) / xi};
}

// ln(W − 1) for the stopband edge W that the modification of an even order n
// gives the unmodified function of selectivity 1 + d, from
//   type B: W² − 1 = (ξ² − 1)/(1 − z²),
//   type C: W − 1 = (ξ − 1)(ξ + z²)/(ξ (1 − z²)),
// z being the lowest reflection zero (both are free of cancellation).
template <typename T>
T LogMappedEdgeExcess(int n, T d, EllipticEvenType type) {
  const elliptic::Modulus<T> m = ModulusOfSelectivity(d);
  const T z = LowestZero(n, m.k, m.kc);
  const T one_minus_z2 = (1 - z) * (1 + z);
  const T xi = 1 + d;
  if (type == EllipticEvenType::B) {
    const T w2_minus_1 = d * (d + 2) / one_minus_z2;
    const T w = Ops<T>::Sqrt(1 + w2_minus_1);
    return Ops<T>::Log(w2_minus_1 / (w + 1));
  }
  return Ops<T>::Log(d * (xi + z * z) / (xi * one_minus_z2));
}

// ln d of the selectivity excess d = ξ − 1 of the unmodified function whose
// modification has its stopband edge at 1 + ws_excess, in double: the secant
// method on ln d (ln(W − 1) is nearly linear in ln d, with a slope near 1),
// kept inside a bracket.
double SolveLogSelectivityExcess(int n, double ws_excess, EllipticEvenType type) {
  const double target = std::log(ws_excess);
  auto g = [&](double v) { return LogMappedEdgeExcess<double>(n, std::exp(v), type) - target; };
  // The mapped edge is never below ξ: d ≤ ws − 1 brackets from above.
  double hi = target;
  double lo = -std::numeric_limits<double>::infinity();
  double v0 = target;
  double g0 = g(v0);
  double v = v0;
  if (g0 != 0.0) {
    double v1 = v0 - g0;
    for (int i = 0; i < 80; ++i) {
      const double g1 = g(v1);
      if (g1 == 0.0) {
        v = v1;
        break;
      }
      (g1 > 0 ? hi : lo) = v1;
      double next = g1 != g0 ? v1 - g1 * (v1 - v0) / (g1 - g0) : 0.5 * (lo + hi);
      if (!(next > lo && next < hi)) next = std::isinf(lo) ? hi - 1 : 0.5 * (lo + hi);
      v = next;
      if (std::fabs(next - v1) <= 1e-15 * std::max(1.0, std::fabs(v1))) break;
      v0 = v1;
      g0 = g1;
      v1 = next;
    }
  }
  return v;
}

// The solution above for the last few edges asked. One design asks for the
// same edge several times over (its order, the attenuation it reaches, its
// ripple and its synthesis), and each solution costs several evaluations of
// elliptic functions; the answer is a function of its arguments alone, so a
// remembered one is the same to the last bit.
double LogSelectivityExcess(int n, double ws_excess, EllipticEvenType type) {
  struct Entry {
    int n = 0;  // 0: empty
    double ws_excess = 0;
    EllipticEvenType type = EllipticEvenType::C;
    double v = 0;
  };
  constexpr int kEntries = 4;
  thread_local Entry entries[kEntries];
  thread_local int next = 0;
  for (const Entry& e : entries)
    if (e.n == n && e.ws_excess == ws_excess && e.type == type) return e.v;
  const double v = SolveLogSelectivityExcess(n, ws_excess, type);
  entries[next] = {n, ws_excess, type, v};
  next = (next + 1) % kEntries;
  return v;
}

// The selectivity excess d = ξ − 1 of the unmodified function whose
// modification has its stopband edge at 1 + ws_excess: the solution in
// double, then secant steps in T.
template <typename T>
T SolveSelectivityExcess(int n, double ws_excess, EllipticEvenType type) {
  const double v = LogSelectivityExcess(n, ws_excess, type);
  if constexpr (std::is_same_v<T, double>) {
    return std::exp(v);
  } else {
    // Secant steps in T from the double solution.
    const T target_t = Ops<T>::Log(T(ws_excess));
    auto gt = [&](T vt) { return LogMappedEdgeExcess<T>(n, Ops<T>::Exp(vt), type) - target_t; };
    T t0 = T(v);
    T t1 = t0 + T(1e-9);
    T f0 = gt(t0);
    T f1 = gt(t1);
    for (int i = 0; i < 4 && f1 != f0; ++i) {
      const T t2 = t1 - f1 * (t1 - t0) / (f1 - f0);
      t0 = t1;
      f0 = f1;
      t1 = t2;
      f1 = gt(t1);
      if (wide::Abs(t1 - t0) < Ops<T>::Epsilon() * 4) break;
    }
    return Ops<T>::Exp(t1);
  }
}

// ---------------------------------------------------------------------------
// The characteristic in precision T

template <typename T>
struct Design {
  int n = 0;
  bool odd = true;
  EllipticEvenType type = EllipticEvenType::C;
  T eps = 0;
  T k = 0;  // modulus of the unmodified function, 1/ξ
  T kc = 0;
  T k1 = 0;  // 1/L
  T k1c = 0;
  T selectivity = 0;

  int zero_count = 0;  // positive reflection zeros, ascending
  T zeros[kMaxHalf] = {};
  bool dc_double_zero = false;  // type C
  int tz_count = 0;             // finite transmission zeros, ascending
  T tz[kMaxHalf] = {};
  int peak_count = 0;  // |F| = 1 in the passband, ascending (DC for type B)
  T peaks[kMaxHalf + 1] = {};
  int minimum_count = 0;  // |F| = L from Ws on, ascending
  T minima[kMaxHalf + 1] = {};
  Complex<T> poles[kMaxN] = {};

  T sum_sigma = 0;  // Σ −Re p
  T dc_sum = 0;     // Σ Re(−1/p)
  T load_ratio = 1;
};

template <typename T>
void Reverse(T* a, int count) {
  std::reverse(a, a + count);
}

template <typename T>
Design<T> MakeDesign(int n, double ap, double ws, EllipticEvenType type) {
  using F = Ops<T>;
  Design<T> c;
  c.n = n;
  c.odd = (n % 2) != 0;
  c.type = type;
  const T eps2 = F::Expm1(T(ap) * F::Log(T(10)) / 10);
  c.eps = F::Sqrt(eps2);

  const T d = c.odd ? T(ws) - 1 : SolveSelectivityExcess<T>(n, ws - 1, type);
  const elliptic::Modulus<T> m = ModulusOfSelectivity(d);
  c.k = m.k;
  c.kc = m.kc;
  c.selectivity = 1 + d;
  const elliptic::LandenSequence<T> landen = elliptic::Landen(c.k, c.kc);
  if (n == 1) {
    c.k1 = c.k;
    c.k1c = c.kc;
  } else {
    const elliptic::Modulus<T> m1 =
        elliptic::ModulusFromLogNome(T(n) * elliptic::LogNome(c.k, c.kc));
    c.k1 = m1.k;
    c.k1c = m1.kc;
  }

  // The unmodified function: reflection zeros cd((2i−1)K/n), peaks
  // cd(2iK/n), and their images ξ/x in the stopband; all descend with i.
  const int half = n / 2;
  // u = (2i − 1)/n for the zeros and the poles (an odd order's last, u = 1,
  // only for its real pole), u = 2i/n for the peaks.
  const int odd_count = (n + 1) / 2;
  const T half_pi = Ops<T>::Pi() / 2;
  T cos_odd[kMaxHalf];
  T sin_odd[kMaxHalf];
  for (int i = 1; i <= odd_count; ++i) {
    const T a = T(2 * i - 1) / T(n) * half_pi;
    cos_odd[i - 1] = F::Cos(a);
    sin_odd[i - 1] = F::Sin(a);
  }
  T x_zero[kMaxHalf];
  std::copy(cos_odd, cos_odd + half, x_zero);
  elliptic::CdFromCosines(x_zero, half, landen);
  const int peak_total = half + 1;
  T u_even[kMaxHalf + 1];
  for (int i = 0; i < peak_total; ++i)
    u_even[i] = T(2 * i) / T(n);
  T x_peak[kMaxHalf + 1];
  elliptic::CdOfMany(u_even, c.odd ? peak_total : half, landen, x_peak);
  if (!c.odd) x_peak[half] = T(0);

  // Poles j·cd((u − j v0)K, k), u = (2i − 1)/n, with sn(j v0 n K1, k1) = j/ε.
  const T v0 =
      elliptic::ArcSnImaginary(1 / c.eps, c.k1, c.k1c, elliptic::Landen(c.k1, c.k1c)) / T(n);
  Complex<T> w_pole[kMaxHalf];
  elliptic::CdOfManyShifted(cos_odd, sin_odd, odd_count, -v0, landen, w_pole);
  int pole_count = 0;
  for (int i = 1; i <= odd_count; ++i) {
    const Complex<T> w = w_pole[i - 1];
    Complex<T> p(-w.im, w.re);
    if (p.re > 0) p = -p;
    if (2 * i - 1 == n) {
      c.poles[pole_count++] = Complex<T>(p.re, 0);
    } else {
      c.poles[pole_count++] = p;
      c.poles[pole_count++] = wide::Conj(p);
    }
  }

  if (c.odd) {
    c.zero_count = half;
    c.tz_count = half;
    for (int i = 0; i < half; ++i) {
      c.zeros[i] = x_zero[i];
      c.tz[i] = 1 / (c.k * x_zero[i]);
    }
    Reverse(c.zeros, c.zero_count);
    // tz ascend already (ξ/x with x descending).
    c.peak_count = 0;
    for (int i = 0; i < peak_total; ++i)
      c.peaks[c.peak_count++] = i == 0 ? T(1) : x_peak[i];
    Reverse(c.peaks, c.peak_count);
    c.minimum_count = 0;
    for (int i = 0; i < peak_total; ++i)
      if (x_peak[i] > 0) c.minima[c.minimum_count++] = i == 0 ? T(ws) : 1 / (c.k * x_peak[i]);
  } else {
    // Ω² = (a ω² + b)/(c ω² + 1): the highest transmission zero p = ξ/z goes
    // to infinity, and for type C the lowest reflection zero z to DC.
    const T z = x_zero[half - 1];
    const T p = 1 / (c.k * z);
    const T p2m1 = (p - 1) * (p + 1);
    const bool type_c = type == EllipticEvenType::C;
    const T b = type_c ? z * z : T(0);
    const T cc = type_c ? (1 - z) * (1 + z) / p2m1 : 1 / p2m1;
    const T a = p * p * cc;
    // ω² = (x² − b)/(c (p − x)(p + x)).
    auto map = [&](T x) {
      const T num = type_c ? (x - z) * (x + z) : x * x;
      return num / (cc * (p - x) * (p + x));
    };
    c.dc_double_zero = type_c;
    c.zero_count = 0;
    for (int i = 0; i < half - (type_c ? 1 : 0); ++i)
      c.zeros[c.zero_count++] = F::Sqrt(map(x_zero[i]));
    Reverse(c.zeros, c.zero_count);
    c.tz_count = 0;
    for (int i = 0; i < half - 1; ++i)
      c.tz[c.tz_count++] = F::Sqrt(map(1 / (c.k * x_zero[i])));
    c.peak_count = 0;
    // The first peak and minimum (i = 0) are the band edges 1 and Ws, which
    // the mapping keeps; they are set exactly.
    for (int i = 0; i < peak_total; ++i) {
      if (x_peak[i] < z && type_c) continue;
      c.peaks[c.peak_count++] = i == 0 ? T(1) : (x_peak[i] == 0) ? T(0) : F::Sqrt(map(x_peak[i]));
    }
    Reverse(c.peaks, c.peak_count);
    c.minimum_count = 0;
    for (int i = 0; i < peak_total; ++i) {
      if (x_peak[i] <= 0) continue;
      const T t = 1 / (c.k * x_peak[i]);
      if (t < p) c.minima[c.minimum_count++] = i == 0 ? T(ws) : F::Sqrt(map(t));
    }
    // s² = (s_a² + b)/(a + c s_a²), the quotient as a product with the
    // conjugate of the denominator over its squared size.
    // The image of a conjugate pole is the conjugate of the image, to the
    // last bit (every step treats the imaginary part symmetrically): it is
    // taken from its partner.
    Complex<T> last;  // the pole before its mapping
    for (int i = 0; i < n; ++i) {
      const Complex<T> pole = c.poles[i];
      const bool conjugate_of_last =
          i > 0 && pole.im != 0 && pole.re == last.re && pole.im == -last.im;
      last = pole;
      if (conjugate_of_last) {
        c.poles[i] = wide::Conj(c.poles[i - 1]);
        continue;
      }
      const Complex<T> sa2 = pole * pole;
      const Complex<T> den = Complex<T>(a) + cc * sa2;
      const Complex<T> num = (sa2 + Complex<T>(b)) * wide::Conj(den);
      const T inverse_size = 1 / (den.re * den.re + den.im * den.im);
      Complex<T> s = wide::Sqrt(Complex<T>(num.re * inverse_size, num.im * inverse_size));
      if (s.re > 0) s = -s;
      c.poles[i] = s;
    }
    if (!type_c) {
      const T root = F::Sqrt(1 + eps2) - c.eps;
      c.load_ratio = root * root;
    }
  }
  c.sum_sigma = 0;
  c.dc_sum = 0;
  for (int i = 0; i < n; ++i) {
    c.sum_sigma -= c.poles[i].re;
    c.dc_sum -= c.poles[i].re / wide::Norm(c.poles[i]);
  }
  return c;
}

// |F(ω)| from the zero and pole factors, unnormalized.
double RawMagnitude(const EllipticCharacteristic& c, double omega) {
  double v = 1;
  if (c.order % 2 != 0) v = omega;
  for (double z : c.reflection_zeros) {
    if (z == 0.0) {
      if (c.order % 2 == 0) v *= omega * omega;  // type C: double zero at DC
      continue;
    }
    v *= (omega - z) * (omega + z);
  }
  for (double t : c.transmission_zeros)
    v /= (omega - t) * (omega + t);
  return std::fabs(v);
}

// ---------------------------------------------------------------------------
// The order figures

// ln q1 of the discrimination modulus k1 = ε / √(10^(As/10) − 1); nullopt
// when k1 ≥ 1 (As ≤ Ap: any order reaches it).
std::optional<double> LogNomeOfDiscrimination(double eps2, double as) {
  // ln(10^(As/10) − 1), without overflow for a large As.
  const double x = as * 0.1 * kLn10;
  const double log_e_as = x > 40 ? x + std::log1p(-std::exp(-x)) : std::log(std::expm1(x));
  const double log_k1 = 0.5 * (std::log(eps2) - log_e_as);
  if (log_k1 >= 0) return std::nullopt;
  if (log_k1 < -18) return 2 * log_k1 - std::log(16.0);  // q1 = k1²/16 (1 + O(k1²))
  const double k1 = std::exp(log_k1);
  return elliptic::LogNome(k1, std::sqrt((1 - k1) * (1 + k1)));
}

// As in dB from ε² and ln q1, without overflow for a large order.
double AsFromLogNome(double eps2, double log_q1) {
  double log_inverse_k1;
  if (log_q1 < -40) {
    log_inverse_k1 = -std::log(4.0) - 0.5 * log_q1;  // k1 = 4√q1 (1 + O(q1))
  } else {
    log_inverse_k1 = -std::log(elliptic::ModulusFromLogNome(log_q1).k);
  }
  const double x = std::log(eps2) + 2 * log_inverse_k1;  // ln(ε²L²)
  const double log1p_exp = x > 40 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x));
  return 10 / kLn10 * log1p_exp;
}

double Eps2(double ap) {
  return std::expm1(ap * 0.1 * kLn10);
}

// ln q of the unmodified function an order uses at the stopband edge ws.
double LogNomeAtEdge(std::int32_t n, double ws, EllipticEvenType type) {
  const double d = (n % 2 != 0) ? ws - 1 : SolveSelectivityExcess<double>(n, ws - 1, type);
  const elliptic::Modulus<double> m = ModulusOfSelectivity(d);
  return elliptic::LogNome(m.k, m.kc);
}

void CheckAs(double as) {
  if (std::isnan(as)) RaiseFloatFault(FloatFault::InvalidOperation);
  if (as == 0.0) RaiseFloatFault(FloatFault::DivisionByZero);
  if (as < 0.0) RaiseFloatFault(FloatFault::InvalidOperation);
  if (!std::isfinite(as)) RaiseFloatFault(FloatFault::Overflow);
}

void CheckOrderArgument(std::int32_t n) {
  if (n < 1) throw std::invalid_argument("an elliptic order is 1 or more");
}

// The real-valued order y rounded up with a tolerance of 0.01, at least 1,
// saturating at INT32_MAX (as the W-W and T-W estimates round).
std::int32_t RoundOrder(double y) {
  const double shifted = y + 0.99;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (shifted >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (shifted < 1.0) return 1;
  return static_cast<std::int32_t>(std::trunc(shifted));
}

// ---------------------------------------------------------------------------
// Zero shifting
//
// A lossless remainder has, on the jω axis, an immittance j·v(ω) whose
// derivative with respect to s is dv/dω. Both are carried through the
// removals at each transmission zero.

template <typename T>
struct Slope {
  T v = 0;
  T d = 0;
  // A first-order bound of the relative error of v and d, in units of the
  // rounding of T: each subtraction divides the errors of its operands by
  // the size of its result.
  double gain = 1;
};

template <typename T>
double Size(T x) {
  return static_cast<double>(x < 0 ? -x : x);
}

// The gain of a − b from the gains of a and b.
template <typename T>
double DifferenceGain(T a, double a_gain, T b, double b_gain) {
  return (Size(a) * a_gain + Size(b) * b_gain) / Size(a - b) + 1;
}

// The removals are inlined into the loops of the zero shifting, which keep
// the remainder in registers.
//
// A shunt capacitor from an admittance, or a series inductor from an
// impedance.
template <typename T>
[[gnu::always_inline]] inline void RemoveMain(Slope<T>& s, T w, T a, double a_gain) {
  s.gain =
      std::max(DifferenceGain(s.v, s.gain, w * a, a_gain), DifferenceGain(s.d, s.gain, a, a_gain));
  s.v -= w * a;
  s.d -= a;
}

// Admittance to impedance or back.
template <typename T>
[[gnu::always_inline]] inline void Invert(Slope<T>& s) {
  const T v = s.v;
  s.v = -1 / v;
  s.d = s.d / (v * v);
  s.gain += 2;
}

// An arm of immittance ω / (b (ω_t² − ω²)): a parallel LC in a series arm (b
// its capacitance) or a series LC in a shunt arm (b its inductance), both
// resonant at ω_t.
template <typename T>
[[gnu::always_inline]] inline void RemoveArm(Slope<T>& s, T w, T b, T wt, double b_gain) {
  const T den = (wt - w) * (wt + w);
  const T x = w / (b * den);
  const T dx = (wt * wt + w * w) / (b * den * den);
  s.gain =
      std::max(DifferenceGain(s.v, s.gain, x, b_gain), DifferenceGain(s.d, s.gain, dx, b_gain));
  s.v -= x;
  s.d -= dx;
}

template <typename T>
struct PoleProduct {
  Complex<T> e;  // E(jω) = Π (jω − p)
  T group = 0;   // Σ σ / |jω − p|², the slope of arg E
};

// The poles are stored in conjugate pairs (p, p*), an odd order's real pole
// last; a pair contributes (σ + j(ω − b))(σ + j(ω + b)) = σ² − (ω − b)(ω + b)
// + 2jσω for p = −σ + jb.
template <typename T>
PoleProduct<T> EvaluatePoles(const Complex<T>* poles, int n, T w) {
  PoleProduct<T> r{Complex<T>(1), 0};
  for (int i = 0; i + 1 < n; i += 2) {
    const T sigma = -poles[i].re;
    const T b = poles[i].im;
    const T below = w - b;
    const T above = w + b;
    r.e = r.e * Complex<T>(sigma * sigma - below * above, 2 * sigma * w);
    r.group += sigma / (sigma * sigma + below * below) + sigma / (sigma * sigma + above * above);
  }
  if (n % 2 != 0) {
    const T sigma = -poles[n - 1].re;
    r.e = r.e * Complex<T>(sigma, w);
    r.group += sigma / (sigma * sigma + w * w);
  }
  return r;
}

template <typename T>
PoleProduct<T> EvaluatePoles(const Design<T>& c, T w) {
  return EvaluatePoles(c.poles, c.n, w);
}

// The sign of F(jω)/j^(n mod 2), F having the leading coefficient −1 (E is
// monic) that makes the input impedance (E + F)/(E − F) vanish at infinity: a
// shunt capacitor at the source. At a transmission zero |F| = |E|, so the
// sign and E fix F there.
template <typename T>
bool FNegative(const Design<T>& c, T w) {
  bool negative = true;
  for (int i = 0; i < c.zero_count; ++i)
    if (c.zeros[i] < w) negative = !negative;
  if (c.dc_double_zero) negative = !negative;
  return negative;
}

// cos φ and sin φ of φ = arg(F/E), times |E|: F/E ∝ ±conj(E) for an even
// order, ±j conj(E) for an odd one.
template <typename T>
Complex<T> ReflectionDirection(const Design<T>& c, T w, const Complex<T>& e) {
  const T sign = FNegative(c, w) ? T(-1) : T(1);
  return c.odd ? Complex<T>(sign * e.im, sign * e.re) : Complex<T>(sign * e.re, -sign * e.im);
}

// The doubly terminated input admittance (E − F)/(E + F) at a transmission
// zero: −j tan(φ/2).
template <typename T>
Slope<T> InputAdmittance(const Design<T>& c, T w, const PoleProduct<T>& p) {
  const Complex<T> d = ReflectionDirection(c, w, p.e);
  const T m = wide::Magnitude(d);
  const T b = -(d.re >= 0 ? d.im / (m + d.re) : (m - d.re) / d.im);
  return {b, (1 + b * b) * p.group / 2};
}

// The admittance into the load end with the source terminated, normalized
// to the load: (E + F*)/(E − F*) = j cot(ψ/2) with ψ = arg(F*/E).
template <typename T>
Slope<T> OutputAdmittance(const Design<T>& c, T w, const PoleProduct<T>& p) {
  // F*/E ∝ conj(F) conj(E); conj(F) = ±1 (even) or ∓j (odd) times a positive.
  const T sign = FNegative(c, w) ? T(-1) : T(1);
  const Complex<T> ce = wide::Conj(p.e);
  const Complex<T> d =
      c.odd ? Complex<T>(sign * ce.im, -sign * ce.re) : Complex<T>(sign * ce.re, sign * ce.im);
  const T m = wide::Magnitude(d);
  const T cot = d.re >= 0 ? (m + d.re) / d.im : d.im / (m - d.re);
  return {cot / c.load_ratio, (1 + cot * cot) * p.group / (2 * c.load_ratio)};
}

// The input immittance of a ladder with an open output: the admittance
// tan(arg E) (odd orders, a shunt capacitor at the source) or the impedance
// −cot(arg E) (even orders, a series inductor at the source).
template <typename T>
Slope<T> OpenInputImmittance(const Design<T>& c, T w) {
  const PoleProduct<T> p = EvaluatePoles(c, w);
  const T v = c.odd ? p.e.im / p.e.re : -p.e.re / p.e.im;
  return {v, (1 + v * v) * p.group};
}

// The elements of a ladder: `main` are the shunt capacitors (series
// inductors in the other form) between the arms, `arm` the capacitance of
// each parallel LC (inductance of each series LC), resonant at `omega`;
// `end` the series inductor at the load of an even doubly terminated ladder,
// or the shunt capacitor at the open end of an even singly terminated one.
// Each value carries its error gain; `gain` is the largest.
template <typename T>
struct Sections {
  int m = 0;
  T omega[kMaxHalf] = {};
  T main[kMaxHalf + 1] = {};
  T arm[kMaxHalf] = {};
  double main_gain[kMaxHalf + 1] = {};
  double arm_gain[kMaxHalf] = {};
  bool has_end = false;
  T end = 0;
  double end_gain = 1;
  double gain = 1;
};

// The transmission zeros along the ladder: the highest at the two ends, the
// lowest in the middle, which keeps every element positive (the lowest zero
// at an end makes the capacitor beside it negative once the transition band
// narrows).
template <typename T>
void PlaceZeros(const Design<T>& c, Sections<T>& s) {
  s.m = c.tz_count;
  int lo = 0;
  int hi = s.m - 1;
  int next = s.m - 1;
  while (lo <= hi) {
    s.omega[lo++] = c.tz[next--];
    if (lo <= hi) s.omega[hi--] = c.tz[next--];
  }
}

// Zero shifting from both ends: the first half of the arms from the source,
// the rest from the load, and the main element between them from the end
// that reaches it more accurately.
// `source(ω)` is the input immittance at a transmission zero, of the kind of
// main[0]; `load(ω)` that of the other end with `end` already removed, of the
// kind of main[m]. At the zero of an arm, the main element before it is what
// makes the remainder vanish, and the arm is the pole that this leaves: for
// y ≈ b (s² + ω_t²)/s, dy/ds = 2b.
template <typename T, typename Source, typename Load>
void ShiftZeros(Sections<T>& s, Source source, Load load) {
  const int m = s.m;
  auto from_source = [&](T w, int sections) {
    Slope<T> y = source(w);
    for (int i = 0; i < sections; ++i) {
      RemoveMain(y, w, s.main[i], s.main_gain[i]);
      Invert(y);
      RemoveArm(y, w, s.arm[i], s.omega[i], s.arm_gain[i]);
      Invert(y);
    }
    return y;
  };
  auto from_load = [&](T w, int first) {
    Slope<T> y = load(w);
    for (int i = m - 1; i >= first; --i) {
      RemoveMain(y, w, s.main[i + 1], s.main_gain[i + 1]);
      Invert(y);
      RemoveArm(y, w, s.arm[i], s.omega[i], s.arm_gain[i]);
      Invert(y);
    }
    return y;
  };
  auto take = [&](const Slope<T>& y, T w, int main_index, int arm_index) {
    s.main[main_index] = y.v / w;
    s.main_gain[main_index] = y.gain + 1;
    s.arm[arm_index] = (y.d - s.main[main_index]) / 2;
    s.arm_gain[arm_index] = DifferenceGain(y.d, y.gain, s.main[main_index], y.gain + 1);
  };
  const int h = (m + 1) / 2;
  for (int j = 0; j < h; ++j)
    take(from_source(s.omega[j], j), s.omega[j], j, j);
  for (int j = m - 1; j >= h; --j)
    take(from_load(s.omega[j], j + 1), s.omega[j], j + 1, j);
  const Slope<T> y_load = from_load(s.omega[h - 1], h);
  const T middle_from_load = y_load.v / s.omega[h - 1];
  if (h < m) {
    // Both ends reach it; the one with the smaller error bound gives it.
    const Slope<T> y_source = from_source(s.omega[h], h);
    const bool from_source_end = y_source.gain < y_load.gain;
    s.main[h] = from_source_end ? y_source.v / s.omega[h] : middle_from_load;
    s.main_gain[h] = (from_source_end ? y_source.gain : y_load.gain) + 1;
  } else {
    s.main[h] = middle_from_load;
    s.main_gain[h] = y_load.gain + 1;
  }
  s.gain = s.end_gain;
  for (int j = 0; j <= m; ++j)
    s.gain = std::max(s.gain, s.main_gain[j]);
  for (int j = 0; j < m; ++j)
    s.gain = std::max(s.gain, s.arm_gain[j]);
}

// The doubly terminated ladder with shunt capacitors.
template <typename T>
Sections<T> PeelDoubly(const Design<T>& c) {
  Sections<T> s;
  PlaceZeros(c, s);
  const bool even = !c.odd;
  s.has_end = even;
  const double product_gain = c.n;  // the roundings of the products of n factors
  // Full removal at infinity: (E ∓ F) lose their leading terms, leaving
  // Σσ = −Σp.
  if (even) {
    s.end = 2 * c.load_ratio / c.sum_sigma;
    s.end_gain = product_gain;
  }
  if (s.m == 0) {
    s.main[0] = 2 / c.sum_sigma;
    s.main_gain[0] = s.gain = product_gain;
    return s;
  }
  // E(jω) at each transmission zero once: the two ends both reach the zeros
  // beside the middle element.
  PoleProduct<T> products[kMaxHalf];
  T evaluated_at[kMaxHalf];
  int evaluated = 0;
  auto poles = [&](T w) -> const PoleProduct<T>& {
    for (int i = 0; i < evaluated; ++i)
      if (evaluated_at[i] == w) return products[i];
    evaluated_at[evaluated] = w;
    products[evaluated] = EvaluatePoles(c, w);
    return products[evaluated++];
  };
  ShiftZeros(
      s,
      [&](T w) {
        Slope<T> y = InputAdmittance(c, w, poles(w));
        y.gain = product_gain;
        return y;
      },
      [&](T w) {
        Slope<T> y = OutputAdmittance(c, w, poles(w));
        y.gain = product_gain;
        if (even) {
          Invert(y);
          RemoveMain(y, w, s.end, s.end_gain);
          Invert(y);
        }
        return y;
      });
  return s;
}

// z22 of a ladder with an open output, the impedance its open end sees with
// the source resistor in place at the other end, in Foster form:
// X(ω) = Σ 2 r_i ω / (ω_i² − ω²) − r_0 / ω.
//
// H = V2/Vs = z21/(1 + z11) = K P/E gives z11 = m/n and z21 = K P/n (m, n
// the even and odd parts of E, K = E(0)/P(0) for H(0) = 1). Their poles, the
// zeros of n, are where arg E(jω) = kπ; a ladder's poles are compact, so
// z22 has the residues r21²/r11 = (K P/|E|)² / (d arg E/dω) there. At a
// transmission zero z21 = 0 and the open end sees z22 itself.
template <typename T>
struct OpenOutput {
  int count = 0;
  T omega[kMaxHalf] = {};
  T residue[kMaxHalf] = {};
  T residue_dc = 0;
};

// arg E(jω) = Σ arg(jω − p), rising monotonically from 0 to nπ/2, and its
// slope.
double PhaseOfE(const Complex<double>* poles, int n, double w, double& group) {
  double phase = 0;
  group = 0;
  for (int i = 0; i < n; ++i) {
    const double re = -poles[i].re;
    const double im = w - poles[i].im;
    phase += std::atan2(im, re);
    group += re / (re * re + im * im);
  }
  return phase;
}

template <typename T>
OpenOutput<T> MakeOpenOutput(const Design<T>& c) {
  OpenOutput<T> o;
  const T e0 = EvaluatePoles(c, T(0)).e.re;
  T p0 = 1;
  for (int i = 0; i < c.tz_count; ++i)
    p0 *= c.tz[i] * c.tz[i];
  o.residue_dc = 1 / EvaluatePoles(c, T(0)).group;
  Complex<double> poles[kMaxN];
  for (int i = 0; i < c.n; ++i)
    poles[i] =
        Complex<double>(static_cast<double>(c.poles[i].re), static_cast<double>(c.poles[i].im));
  const double pi = Ops<double>::Pi();
  double lo = 0;
  for (int k = 1; 2 * k < c.n; ++k) {
    // arg E(jω) = kπ in double: a bracket, then Newton's method kept inside
    // it. The phase is a sum of n angles, rounded to some n ulps of π.
    const double target = pi * k;
    double group = 0;
    double hi = lo + 1;
    for (int doubling = 0; doubling < 64 && PhaseOfE(poles, c.n, hi, group) < target; ++doubling)
      hi *= 2;
    // Within a radian of the root, the principal angle of E(jω)(−1)^k is
    // the phase's distance from kπ: one product instead of n angles.
    const double sign = k % 2 != 0 ? -1.0 : 1.0;
    bool near = false;
    double w = 0.5 * (lo + hi);
    for (int iteration = 0; iteration < 100; ++iteration) {
      double f = 0;
      if (near) {
        const PoleProduct<double> e = EvaluatePoles(poles, c.n, w);
        f = std::atan2(sign * e.e.im, sign * e.e.re);
        group = e.group;
      } else {
        f = PhaseOfE(poles, c.n, w, group) - target;
        near = std::fabs(f) < 1;
      }
      (f > 0 ? hi : lo) = w;
      double next = w - f / group;
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      const double tolerance = 64.0 * c.n * Ops<double>::Epsilon() * w;
      const bool done = std::fabs(next - w) <= tolerance || hi - lo <= tolerance;
      w = next;
      if (done) break;
    }
    lo = w;
    // Then in T, where E(jω)(−1)^k is nearly real and positive, its angle
    // is Im/Re: two Newton steps.
    T wt = T(w);
    PoleProduct<T> e = EvaluatePoles(c, wt);
    for (int step = 0; step < 2; ++step) {
      wt -= (e.e.im / e.e.re) / e.group;
      e = EvaluatePoles(c, wt);
    }
    const T magnitude = wide::Magnitude(e.e);
    T pw = 1;  // P(jω)
    for (int i = 0; i < c.tz_count; ++i)
      pw *= (c.tz[i] - wt) * (c.tz[i] + wt);
    const T kp = e0 * pw / (p0 * magnitude);
    o.omega[o.count] = wt;
    o.residue[o.count++] = kp * kp / e.group;
  }
  return o;
}

// The admittance −1/X and its slope at the open end.
template <typename T>
Slope<T> OpenOutputAdmittance(const OpenOutput<T>& o, T w) {
  T x = -o.residue_dc / w;
  T dx = o.residue_dc / (w * w);
  for (int i = 0; i < o.count; ++i) {
    const T den = (o.omega[i] - w) * (o.omega[i] + w);
    x += 2 * o.residue[i] * w / den;
    dx += 2 * o.residue[i] * (o.omega[i] * o.omega[i] + w * w) / (den * den);
  }
  return {-1 / x, dx / (x * x)};
}

// The ladder with an open output, from both ends as the doubly terminated
// one. An even order ends in a shunt capacitor at the open end, the whole of
// z22's pole at infinity in admittance: 1/(r_0 + Σ 2 r_i).
template <typename T>
Sections<T> PeelSingly(const Design<T>& c) {
  Sections<T> s;
  PlaceZeros(c, s);
  const bool even = !c.odd;
  const OpenOutput<T> o = MakeOpenOutput(c);
  const double product_gain = 4.0 * c.n;  // products, and roots found to a few n ulps
  s.has_end = even;
  if (even) {
    T total = o.residue_dc;
    for (int i = 0; i < o.count; ++i)
      total += 2 * o.residue[i];
    s.end = 1 / total;
    s.end_gain = product_gain;
  }
  auto source = [&](T w) {
    Slope<T> y = OpenInputImmittance(c, w);
    y.gain = product_gain;
    return y;
  };
  if (s.m == 0) {
    if (c.odd) {
      s.main[0] = c.dc_sum;
    } else {
      // jωL + 1/(jωC) in the passband.
      const T w = T(1) / 2;
      s.main[0] = (source(w).v + 1 / (w * s.end)) / w;
    }
    s.main_gain[0] = s.gain = product_gain;
    return s;
  }
  ShiftZeros(s, source, [&](T w) {
    Slope<T> y = OpenOutputAdmittance(o, w);
    y.gain = product_gain;
    if (even) {
      RemoveMain(y, w, s.end, s.end_gain);
      Invert(y);
    }
    return y;
  });
  return s;
}

// ---------------------------------------------------------------------------
// Newton's method in double on the conditions the passband fixes

// An arm of the ladder as the refinement sees it: immittance ω·v (simple) or
// ω/(v (ω_t² − ω²)) (resonant), in series (impedance) or shunt (admittance).
struct ProtoArm {
  bool series = false;
  bool resonant = false;
  double value = 0;
  double omega = 0;
};

struct ProtoLadder {
  int count = 0;
  ProtoArm arm[2 * kMaxHalf + 2];
  double load = 1;  // Ω; a singly terminated ladder's output is open instead
};

double Immittance(const ProtoArm& a, double w) {
  return a.resonant ? w / (a.value * (a.omega - w) * (a.omega + w)) : w * a.value;
}

// The capacitance an arm puts across the line at DC and the inductance it
// puts in series.
double DcCapacitance(const ProtoArm& a) {
  if (a.series) return 0;
  return a.resonant ? 1 / (a.omega * a.omega * a.value) : a.value;
}
double DcInductance(const ProtoArm& a) {
  if (!a.series) return 0;
  return a.resonant ? 1 / (a.omega * a.omega * a.value) : a.value;
}

template <typename T>
ProtoLadder MakeProto(const Sections<T>& s, bool series_main, double load) {
  ProtoLadder p;
  p.load = load;
  for (int j = 0; j <= s.m; ++j) {
    p.arm[p.count++] = {series_main, false, static_cast<double>(s.main[j]), 0};
    if (j < s.m) {
      p.arm[p.count++] = {!series_main, true, static_cast<double>(s.arm[j]),
                          static_cast<double>(s.omega[j])};
    }
  }
  if (s.has_end) p.arm[p.count++] = {!series_main, false, static_cast<double>(s.end), 0};
  return p;
}

bool UsablyPositive(const ProtoLadder& p) {
  for (int i = 0; i < p.count; ++i)
    if (!(p.arm[i].value > 0) || !std::isfinite(p.arm[i].value)) return false;
  return true;
}

using ComplexD = Complex<double>;

// Z_in(jω) = N/D of a ladder ending in its load, as the pair (N, D), which
// the arms change linearly — a series arm N += jx D, a shunt arm D += jb N —
// so that no division is needed; and for every arm D dN − N dD (= D² dZ_in)
// with respect to ln v, times `factor(N, D)`. With the prefix products P_k
// of those steps from the source and r_k = (D_in, −N_in) P_k, that is
// r_k (dM_k) (N, D)_{k+1}.
struct ImpedancePair {
  ComplexD num;
  ComplexD den;
};

template <typename Factor>
ImpedancePair InputImpedance(const ProtoLadder& p, double w, ComplexD* gradient, Factor factor) {
  ComplexD num_after[2 * kMaxHalf + 3];
  ComplexD den_after[2 * kMaxHalf + 3];
  double imm[2 * kMaxHalf + 2];
  ComplexD num(p.load);
  ComplexD den(1);
  num_after[p.count] = num;
  den_after[p.count] = den;
  for (int k = p.count - 1; k >= 0; --k) {
    imm[k] = Immittance(p.arm[k], w);
    if (p.arm[k].series) {
      num = num + ComplexD(-imm[k] * den.im, imm[k] * den.re);
    } else {
      den = den + ComplexD(-imm[k] * num.im, imm[k] * num.re);
    }
    num_after[k] = num;
    den_after[k] = den;
  }
  if (gradient != nullptr) {
    const ComplexD f = factor(num, den);
    ComplexD r0 = den;
    ComplexD r1 = -num;
    for (int k = 0; k < p.count; ++k) {
      const double d_imm = p.arm[k].resonant ? -imm[k] : imm[k];
      // r (M_k): series [1 jx; 0 1] adds jx r0 to r1; shunt [1 0; jb 1]
      // adds jb r1 to r0.
      if (p.arm[k].series) {
        const ComplexD t = r0 * den_after[k + 1];
        gradient[k] = ComplexD(-d_imm * t.im, d_imm * t.re) * f;
        r1 = r1 + ComplexD(-imm[k] * r0.im, imm[k] * r0.re);
      } else {
        const ComplexD t = r1 * num_after[k + 1];
        gradient[k] = ComplexD(-d_imm * t.im, d_imm * t.re) * f;
        r0 = r0 + ComplexD(-imm[k] * r1.im, imm[k] * r1.re);
      }
    }
  }
  return {num, den};
}

// S11 = (Z − 1)/(Z + 1) = (N − D)/(N + D) at ω, and dS11/d(ln v) of every
// arm: 2 (D dN − N dD)/(N + D)².
ComplexD Reflection(const ProtoLadder& p, double w, ComplexD* gradient) {
  const ImpedancePair z = InputImpedance(p, w, gradient, [](ComplexD num, ComplexD den) {
    const ComplexD sum = num + den;
    return ComplexD(2) / (sum * sum);
  });
  return (z.num - z.den) / (z.num + z.den);
}

// X of Z_in = jX of a ladder with an open output (its last arm in shunt),
// and dX/d(ln v) of every arm.
double OpenInputReactance(const ProtoLadder& p, double w, double* gradient) {
  double x_after[2 * kMaxHalf + 2];
  double imm[2 * kMaxHalf + 2];
  const int last = p.count - 1;
  imm[last] = Immittance(p.arm[last], w);
  double x = -1 / imm[last];
  x_after[last] = x;
  for (int k = last - 1; k >= 0; --k) {
    imm[k] = Immittance(p.arm[k], w);
    x = p.arm[k].series ? x + imm[k] : x / (1 - imm[k] * x);
    x_after[k] = x;
  }
  if (gradient != nullptr) {
    double g = 1;
    for (int k = 0; k <= last; ++k) {
      const double d_imm = p.arm[k].resonant ? -imm[k] : imm[k];
      if (p.arm[k].series) {
        gradient[k] = g * d_imm;
      } else {
        gradient[k] = g * x_after[k] * x_after[k] * d_imm;
        if (k < last) {
          const double ratio = x_after[k] / x_after[k + 1];
          g *= ratio * ratio;
        }
      }
    }
  }
  return x;
}

// Loops over four values at a time, which the compiler turns into vector
// instructions: the elimination of the Newton system and the check.
constexpr int kLanes = 4;
using Lanes = double[kLanes];

// Two values in one vector register (SSE2, NEON), by the vector extension
// of GCC and Clang; a scalar operand is broadcast to both. The check
// evaluates its points two at a time in these.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

// A row's length rounded up to whole lanes.
constexpr int LaneWidth(int count) {
  return (count + kLanes - 1) / kLanes * kLanes;
}

struct NewtonSystem {
  int size = 0;
  double r[kMaxN];
  // Rows written as the conditions are added, with zeros after the last
  // column up to whole lanes.
  double j[kMaxN][LaneWidth(kMaxN)];
};

void AddRow(NewtonSystem& s, double r, const double* row, int count) {
  for (int k = 0; k < count; ++k)
    s.j[s.size][k] = row[k];
  for (int k = count; k < LaneWidth(count); ++k)
    s.j[s.size][k] = 0;
  s.r[s.size++] = r;
}

// The doubly terminated conditions: S11 = 0 at every reflection zero above
// DC, |S11(j1)| = ε/√(1 + ε²) at the ripple edge (odd orders and type C),
// and for type C the double reflection zero at DC, Σ L = Σ C.
void DoublyConditions(const Design<double>& c, const ProtoLadder& p, bool with_gradient,
                      NewtonSystem& s) {
  ComplexD grad[2 * kMaxHalf + 2];
  double row_re[2 * kMaxHalf + 2] = {};
  double row_im[2 * kMaxHalf + 2] = {};
  s.size = 0;
  for (int i = 0; i < c.zero_count; ++i) {
    const ComplexD s11 = Reflection(p, c.zeros[i], with_gradient ? grad : nullptr);
    for (int k = 0; with_gradient && k < p.count; ++k) {
      row_re[k] = grad[k].re;
      row_im[k] = grad[k].im;
    }
    AddRow(s, s11.re, row_re, p.count);
    AddRow(s, s11.im, row_im, p.count);
  }
  if (c.odd || c.dc_double_zero) {
    const ComplexD s11 = Reflection(p, 1.0, with_gradient ? grad : nullptr);
    const double mag = wide::Magnitude(s11);
    const double scale = std::sqrt(1 + c.eps * c.eps) / c.eps;
    for (int k = 0; with_gradient && k < p.count; ++k)
      row_re[k] = scale * (s11.re * grad[k].re + s11.im * grad[k].im) / mag;
    AddRow(s, mag * scale - 1, row_re, p.count);
  }
  if (c.dc_double_zero) {
    double sum_l = 0;
    double sum_c = 0;
    for (int k = 0; k < p.count; ++k) {
      sum_l += DcInductance(p.arm[k]);
      sum_c += DcCapacitance(p.arm[k]);
    }
    const double total = sum_l + sum_c;
    for (int k = 0; k < p.count; ++k) {
      const ProtoArm& a = p.arm[k];
      // d(ln v) of the DC value: +1 for a simple arm, −1 for a resonant one.
      const double sign = a.resonant ? -1.0 : 1.0;
      const double dl = sign * DcInductance(a);
      const double dc = sign * DcCapacitance(a);
      row_re[k] = 2 * (sum_c * dl - sum_l * dc) / (total * total);
    }
    AddRow(s, (sum_l - sum_c) / total, row_re, p.count);
  }
}

// The frequencies at which a singly terminated ladder's input immittance is
// matched, n − 1 of them: the reflection zeros and the ripple peaks inside
// the passband, and for type C, which has one reflection zero fewer, the
// ripple edge.
int SinglyPoints(const Design<double>& c, double* points) {
  int count = 0;
  for (int i = 0; i < c.zero_count; ++i)
    points[count++] = c.zeros[i];
  for (int i = 0; i < c.peak_count; ++i)
    if (c.peaks[i] > 0 && c.peaks[i] < 1) points[count++] = c.peaks[i];
  if (count < c.n - 1) points[count++] = 1.0;
  return count;
}

// The singly terminated conditions: the input immittance's angle
// atan(v) equals that of the target at the points, and the capacitance at
// DC equals Σ Re(−1/p).
void SinglyConditions(const Design<double>& c, const ProtoLadder& p, bool shunt_first,
                      bool with_gradient, NewtonSystem& s) {
  double points[2 * kMaxHalf + 2];
  const int count = SinglyPoints(c, points);
  double grad[2 * kMaxHalf + 2];
  double row[2 * kMaxHalf + 2] = {};
  s.size = 0;
  for (int i = 0; i < count; ++i) {
    const double w = points[i];
    const double x = OpenInputReactance(p, w, with_gradient ? grad : nullptr);
    // Angle θ of the immittance v = tan θ: v = −1/X (admittance) or X.
    double cl = shunt_first ? x : 1.0;
    double sl = shunt_first ? -1.0 : x;
    if (cl < 0) {
      cl = -cl;
      sl = -sl;
    }
    const double nl = std::hypot(cl, sl);
    cl /= nl;
    sl /= nl;
    const double vt = OpenInputImmittance(c, w).v;
    const double nt = std::sqrt(1 + vt * vt);
    const double ct = 1 / nt;
    const double st = vt / nt;
    const double dtheta = (cl * ct + sl * st) / (1 + x * x);  // cos(θl − θt) dθl/dX
    for (int k = 0; with_gradient && k < p.count; ++k)
      row[k] = dtheta * grad[k];
    AddRow(s, sl * ct - cl * st, row, p.count);
  }
  double sum_c = 0;
  for (int k = 0; k < p.count; ++k)
    sum_c += DcCapacitance(p.arm[k]);
  for (int k = 0; k < p.count; ++k)
    row[k] = (p.arm[k].resonant ? -1.0 : 1.0) * DcCapacitance(p.arm[k]) / c.dc_sum;
  AddRow(s, sum_c / c.dc_sum - 1, row, p.count);
}

// J = P L U by Gaussian elimination with partial pivoting, in place (L's
// multipliers below the diagonal); false for a singular J. The exchanges of
// rows are kept in `rows` (row i of P J is row rows[i] of J) rather than
// made, multipliers and all.
bool Factor(NewtonSystem& s, int* rows) {
  const int n = s.size;
  const int width = LaneWidth(n);
  for (int i = 0; i < n; ++i)
    rows[i] = i;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    double largest = std::fabs(s.j[rows[col]][col]);
    for (int row = col + 1; row < n; ++row) {
      const double size = std::fabs(s.j[rows[row]][col]);
      if (size > largest) {
        largest = size;
        pivot = row;
      }
    }
    if (!(largest > 0)) return false;
    std::swap(rows[col], rows[pivot]);
    // One division per column: the multipliers only shape a Newton step,
    // whose last bits do not reach the values it corrects.
    const double* pivot_row = s.j[rows[col]];
    const double inverse_pivot = 1 / pivot_row[col];
    for (int row = col + 1; row < n; ++row) {
      double* target = s.j[rows[row]];
      const double f = target[col] * inverse_pivot;
      target[col] = f;
      if (f == 0.0) continue;
      // Up to the next whole lane one at a time, then lane by lane through
      // the zeros of the padding.
      int k = col + 1;
      for (; k % kLanes != 0; ++k)
        target[k] -= f * pivot_row[k];
      for (; k < width; k += kLanes) {
        Lanes a;
        for (int lane = 0; lane < kLanes; ++lane)
          a[lane] = pivot_row[k + lane];
        for (int lane = 0; lane < kLanes; ++lane)
          target[k + lane] -= f * a[lane];
      }
    }
  }
  return true;
}

// The step x with J x = −r from the factors of J.
void SolveStep(const NewtonSystem& factors, const int* rows, const double* r, double* step) {
  const int n = factors.size;
  for (int i = 0; i < n; ++i)
    step[i] = -r[rows[i]];
  for (int col = 0; col < n; ++col)
    for (int row = col + 1; row < n; ++row)
      step[row] -= factors.j[rows[row]][col] * step[col];
  for (int row = n - 1; row >= 0; --row) {
    const double* u = factors.j[rows[row]];
    double v = step[row];
    for (int k = row + 1; k < n; ++k)
      v -= u[k] * step[k];
    step[row] = v / u[row];
  }
}

// Refines the arms by Newton's method until the conditions hold to their
// rounding or a step has been small enough for the next to be negligible;
// false when neither happens (a start outside the method's reach). After the
// first step the Jacobian is kept while the steps shrink fast (the chord
// method: a step of relative size h changes it by about h, so the next step
// is still about h times the last).
bool Refine(const Design<double>& c, ProtoLadder& p, bool singly, bool shunt_first,
            bool maybe_exact) {
  constexpr int kMaxIterations = 24;
  constexpr double kAcceptResidual = 1e-14;
  constexpr double kConvergedStep = 1e-8;
  constexpr double kConvergedChordStep = 1e-12;
  NewtonSystem s;
  NewtonSystem factors;
  int rows[kMaxN];
  auto conditions = [&](bool with_gradient) {
    if (singly) {
      SinglyConditions(c, p, shunt_first, with_gradient, s);
    } else {
      DoublyConditions(c, p, with_gradient, s);
    }
    double residual = 0;
    for (int i = 0; i < s.size; ++i)
      residual = std::max(residual, std::fabs(s.r[i]));
    return residual;
  };
  // A start that may already meet the conditions is tried first. It rarely
  // meets them to their rounding, so its Jacobian is taken at once and
  // serves the first step (the residuals are the same either way).
  std::optional<double> start;
  if (maybe_exact) {
    start = conditions(true);
    if (s.size != p.count || !(*start < 1e3)) return false;
    if (*start < kAcceptResidual) return true;
  }
  bool have_factors = false;
  bool renew = true;
  double last_step = std::numeric_limits<double>::infinity();
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    const bool reuse = have_factors && !renew && last_step < 1e-3;
    const double residual = iteration == 0 && start ? *start : conditions(!reuse);
    if (s.size != p.count || !(residual < 1e3)) return false;
    if (residual < kAcceptResidual) return true;
    if (!reuse) {
      factors = s;
      if (!Factor(factors, rows)) return false;
      have_factors = true;
    }
    double step[kMaxN];
    SolveStep(factors, rows, s.r, step);
    double largest = 0;
    for (int k = 0; k < p.count; ++k)
      largest = std::max(largest, std::fabs(step[k]));
    if (!std::isfinite(largest)) return false;
    // A kept Jacobian that no longer shrinks the steps is renewed.
    renew = reuse && largest > 0.1 * last_step;
    const double scale = largest > 0.5 ? 0.5 / largest : 1.0;
    for (int k = 0; k < p.count; ++k)
      p.arm[k].value *= 1 + scale * step[k];
    last_step = largest;
    // Newton's method squares the error: after a step this small the values
    // are as good as the conditions make them (the final check confirms).
    // The chord method only shrinks it by the rate of its steps.
    if (largest < (reuse ? kConvergedChordStep : kConvergedStep)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The ladder as listed, and its check against the ideal loss

Arm ToArm(const ProtoArm& a) {
  Arm arm;
  arm.placement = a.series ? ArmPlacement::Series : ArmPlacement::Shunt;
  if (!a.resonant) {
    arm.kind = a.series ? ArmKind::Inductor : ArmKind::Capacitor;
    (a.series ? arm.inductance : arm.capacitance) = a.value;
    return arm;
  }
  const double other = 1 / (a.omega * a.omega * a.value);
  if (a.series) {  // parallel LC: the value is its capacitance
    arm.kind = ArmKind::ParallelLC;
    arm.capacitance = a.value;
    arm.inductance = other;
  } else {  // series LC: the value is its inductance
    arm.kind = ArmKind::SeriesLC;
    arm.inductance = a.value;
    arm.capacitance = other;
  }
  return arm;
}

// The dual arm (impedances and admittances exchanged at 1 Ω).
Arm DualArm(const Arm& a) {
  Arm d;
  d.placement = a.placement == ArmPlacement::Series ? ArmPlacement::Shunt : ArmPlacement::Series;
  d.inductance = a.capacitance;
  d.capacitance = a.inductance;
  switch (a.kind) {
    case ArmKind::Inductor:
      d.kind = ArmKind::Capacitor;
      break;
    case ArmKind::Capacitor:
      d.kind = ArmKind::Inductor;
      break;
    case ArmKind::SeriesLC:
      d.kind = ArmKind::ParallelLC;
      break;
    case ArmKind::ParallelLC:
      d.kind = ArmKind::SeriesLC;
      break;
    case ArmKind::ResonatorsInParallel:
    case ArmKind::ResonatorsInSeries:
      throw std::logic_error("a low-pass prototype has no arm of two resonators");
  }
  return d;
}

// 1 + ε²F(ω)² of the double design (|F(1)| = 1), from its factors.
class IdealLoss {
 public:
  IdealLoss(const Design<double>& design, bool relative_to_dc) : c_(design) {
    for (int i = 0; i < c_.zero_count; ++i)
      zeros_[i] = Pair{c_.zeros[i], c_.zeros[i]};
    for (int i = 0; i < c_.tz_count; ++i)
      tz_[i] = Pair{c_.tz[i], c_.tz[i]};
    const double f1 = Raw(1.0);
    scale_ = c_.eps * c_.eps / (f1 * f1);
    if (relative_to_dc) {
      const double f0 = Raw(0.0);
      dc_power_ = 1 + scale_ * f0 * f0;
    }
  }

  // The loss as a power ratio at two pairs of points, relative to DC for
  // the singly terminated ladders of type B, which pass DC without loss.
  // (x − z)(x + z) as x² − z² would lose the digits of a factor near its
  // zero.
  void Power(Pair x, Pair y, Pair& power_x, Pair& power_y) const {
    const Pair one = {1, 1};
    Pair num_x = c_.odd ? x : one;
    Pair num_y = c_.odd ? y : one;
    if (c_.dc_double_zero) {
      num_x *= x * x;
      num_y *= y * y;
    }
    Pair den_x = one;
    Pair den_y = one;
    const int both = std::min(c_.zero_count, c_.tz_count);
    for (int i = 0; i < both; ++i) {
      num_x *= (x - zeros_[i]) * (x + zeros_[i]);
      num_y *= (y - zeros_[i]) * (y + zeros_[i]);
      den_x *= (x - tz_[i]) * (x + tz_[i]);
      den_y *= (y - tz_[i]) * (y + tz_[i]);
    }
    for (int i = both; i < c_.zero_count; ++i) {
      num_x *= (x - zeros_[i]) * (x + zeros_[i]);
      num_y *= (y - zeros_[i]) * (y + zeros_[i]);
    }
    for (int i = both; i < c_.tz_count; ++i) {
      den_x *= (x - tz_[i]) * (x + tz_[i]);
      den_y *= (y - tz_[i]) * (y + tz_[i]);
    }
    const Pair fx = num_x / den_x;
    const Pair fy = num_y / den_y;
    power_x = (1 + scale_ * fx * fx) / dc_power_;
    power_y = (1 + scale_ * fy * fy) / dc_power_;
  }

  // The loss where F is 0, where |F| = 1 and where |F| = L = 1/k1.
  double AtZero() const { return 1 / dc_power_; }
  double AtPeak() const { return (1 + c_.eps * c_.eps) / dc_power_; }
  double AtMinimum() const {
    const double e_l = c_.eps / c_.k1;
    return (1 + e_l * e_l) / dc_power_;
  }

 private:
  // F(x) unnormalized.
  double Raw(double x) const {
    double num = c_.odd ? x : 1.0;
    if (c_.dc_double_zero) num *= x * x;
    for (int i = 0; i < c_.zero_count; ++i)
      num *= (x - c_.zeros[i]) * (x + c_.zeros[i]);
    double den = 1;
    for (int i = 0; i < c_.tz_count; ++i)
      den *= (x - c_.tz[i]) * (x + c_.tz[i]);
    return num / den;
  }

  const Design<double>& c_;
  // The zeros in both lanes, as the evaluation takes them.
  Pair zeros_[kMaxHalf] = {};
  Pair tz_[kMaxHalf] = {};
  double scale_ = 0;
  double dc_power_ = 1;
};

// A lossless ladder as its loss evaluates it: arm k has the immittance
// ω v / (1 − ω² u) (u = LC of a resonant arm, 0 otherwise), a reactance in
// series or a susceptance in shunt. On the jω axis the chain matrix has real
// A, D and imaginary B, C.
class LosslessLadder {
 public:
  explicit LosslessLadder(const LadderCircuit& circuit) : circuit_(circuit) {
    for (const Arm& arm : circuit.arms) {
      const bool series = arm.placement == ArmPlacement::Series;
      series_[count_] = series;
      double v = 0;
      double u = 0;
      switch (arm.kind) {
        case ArmKind::Inductor:
          v = arm.inductance;
          break;
        case ArmKind::Capacitor:
          v = arm.capacitance;
          break;
        case ArmKind::ParallelLC:  // in series: ωL/(1 − ω²LC)
        case ArmKind::SeriesLC:    // in shunt: ωC/(1 − ω²LC)
          v = series ? arm.inductance : arm.capacitance;
          u = arm.inductance * arm.capacitance;
          break;
        case ArmKind::ResonatorsInParallel:
        case ArmKind::ResonatorsInSeries:
          throw std::logic_error("a low-pass prototype has no arm of two resonators");
      }
      v_[count_] = Pair{v, v};
      u_[count_] = Pair{u, u};
      resonant_[count_] = u != 0;
      ++count_;
    }
  }

  // The loss as a power ratio, as AnalyzeLadder defines it, at two pairs
  // of points: two chains of independent arithmetic in one pass over the
  // arms.
  void Power(Pair x, Pair y, Pair& power_x, Pair& power_y) const {
    const Pair x2 = x * x;
    const Pair y2 = y * y;
    const Pair one = {1, 1};
    const Pair zero = {0, 0};
    Pair ax = one, bx = zero, cx = zero, dx = one;
    Pair ay = one, by = zero, cy = zero, dy = one;
    for (int k = 0; k < count_; ++k) {
      Pair ix = x * v_[k];
      Pair iy = y * v_[k];
      if (resonant_[k]) {  // a lone L or C: no division
        ix /= 1 - x2 * u_[k];
        iy /= 1 - y2 * u_[k];
      }
      if (series_[k]) {
        bx += ix * ax;
        dx -= ix * cx;
        by += iy * ay;
        dy -= iy * cy;
      } else {
        ax -= ix * bx;
        cx += ix * dx;
        ay -= iy * by;
        cy += iy * dy;
      }
    }
    power_x = Terminated(ax, bx, cx, dx);
    power_y = Terminated(ay, by, cy, dy);
  }

 private:
  // The power ratio from the chain matrix and the terminations.
  Pair Terminated(Pair a, Pair b, Pair c, Pair d) const {
    if (!circuit_.load_resistance) return a * a + c * c;  // 1/|A + C Rs|², Rs = 1
    const double g = 1 / *circuit_.load_resistance;
    if (circuit_.source_resistance == 0) return a * a + b * g * b * g;  // 1/|A + B/RL|²
    const Pair re = a + d * g;  // |A + B/RL + C + D/RL|² RL/4
    const Pair im = b * g + c;
    return (re * re + im * im) / (4 * g);
  }

  const LadderCircuit& circuit_;
  int count_ = 0;
  bool series_[2 * kMaxHalf + 2] = {};
  bool resonant_[2 * kMaxHalf + 2] = {};
  // The values in both lanes, as the evaluation takes them.
  Pair v_[2 * kMaxHalf + 2] = {};
  Pair u_[2 * kMaxHalf + 2] = {};
};

// The largest deviation in dB of the ladder from the ideal loss over the
// ripple peaks and reflection zeros, the transition band, the stopband minima
// and on to 10·Ws, where the ideal loss is below the ceiling. (An element
// that is off shows most between the band edges and in the stopband, where
// the loss depends on it most.)
double CheckDeviationDb(const Design<double>& c, const LadderCircuit& circuit, double ws,
                        bool relative_to_dc) {
  const IdealLoss ideal(c, relative_to_dc);
  const LosslessLadder ladder(circuit);
  const double ceiling = std::pow(10.0, kEllipticCheckCeilingDb / 10);
  double points[3 * kMaxHalf + 24 + 4];
  double known[3 * kMaxHalf + 4];
  int count = 0;
  auto add = [&](double w) { points[count++] = w; };
  // The points whose ideal loss the characteristic fixes come first: the
  // reflection zeros (F = 0), the ripple peaks (|F| = 1; DC, when it is one,
  // taken just above it) and the minima from Ws on (|F| = L). The loss there
  // is known without evaluating F.
  for (int i = 0; i < c.zero_count; ++i) {
    add(c.zeros[i]);
    known[count - 1] = ideal.AtZero();
  }
  for (int i = 0; i < c.peak_count; ++i) {
    add(c.peaks[i] > 0 ? c.peaks[i] : 1e-9);
    known[count - 1] = ideal.AtPeak();
  }
  for (int i = 0; i < c.minimum_count; ++i) {
    add(c.minima[i]);
    known[count - 1] = ideal.AtMinimum();
  }
  const int known_count = count;
  // Then DC, the ripple edge and Ws where they are not a peak or a minimum
  // already, the transition band and on to 10·Ws.
  const bool dc_is_peak = c.peak_count > 0 && !(c.peaks[0] > 0);
  const bool edge_is_peak = c.peak_count > 0 && c.peaks[c.peak_count - 1] == 1.0;
  const bool ws_is_minimum = c.minimum_count > 0 && c.minima[0] == ws;
  if (!dc_is_peak) add(1e-9);
  if (!edge_is_peak) add(1.0);
  for (int i = 1; i < 8; ++i)
    add(1 + (ws - 1) * i / 8);
  if (!ws_is_minimum) add(ws);
  for (double top = c.tz_count > 0 ? c.tz[c.tz_count - 1] : ws; top < 10 * ws;) {
    top *= 1.6;
    add(std::min(top, 10 * ws));
  }
  while (count % 4 != 0)
    add(1.0);
  double worst = 0;
  for (int i = 0; i < count; i += 4) {
    const Pair x = {points[i], points[i + 1]};
    const Pair y = {points[i + 2], points[i + 3]};
    double target[4];
    double power[4];
    Pair power_x;
    Pair power_y;
    ladder.Power(x, y, power_x, power_y);
    std::memcpy(power, &power_x, sizeof power_x);
    std::memcpy(power + 2, &power_y, sizeof power_y);
    if (i + 4 <= known_count) {
      std::memcpy(target, known + i, sizeof target);
    } else {
      Pair target_x;
      Pair target_y;
      ideal.Power(x, y, target_x, target_y);
      std::memcpy(target, &target_x, sizeof target_x);
      std::memcpy(target + 2, &target_y, sizeof target_y);
    }
    for (int j = 0; j < 4; ++j) {
      if (!(target[j] < ceiling)) continue;  // also at a transmission zero
      const double ratio = power[j] / target[j];
      const double excess = ratio - 1;
      const double deviation =
          10 / kLn10 *
          std::fabs(std::fabs(excess) < 1e-4 ? excess * (1 - excess / 2) : std::log(ratio));
      // A NaN makes it the worst, and stays it.
      if (!(deviation <= worst) && !std::isnan(worst)) worst = deviation;
    }
  }
  return worst;
}

// A start of the zero shifting whose loss meets the ideal loss to this much
// at the check's points is listed unrefined: a thousandth of the check's
// tolerance, and below what the refined ladders of high order reach.
constexpr double kUnrefinedToleranceDb = 1e-10;

// What one attempt at a precision gave.
enum class Attempt : std::uint8_t { Done, NotPositive, NoConvergence, CheckMissed };

struct LadderRequest {
  std::int32_t n = 0;
  double ap = 0;
  double ws = 0;
  EllipticEvenType type = EllipticEvenType::C;
  Termination termination = Termination::RR;
  bool dual = false;
};

LadderCircuit Assemble(const ProtoLadder& p, const LadderRequest& q, double load_ratio) {
  LadderCircuit circuit;
  circuit.form = FilterForm::LPF;
  circuit.characteristic = Characteristic::WW;
  circuit.termination = q.termination;
  circuit.prototype_order = q.n;
  circuit.impedance = 1;
  circuit.arms.reserve(static_cast<std::size_t>(p.count));
  for (int k = 0; k < p.count; ++k)
    circuit.arms.push_back(ToArm(p.arm[k]));
  switch (q.termination) {
    case Termination::RR:
      circuit.source_resistance = 1;
      circuit.load_resistance = q.dual ? 1 / load_ratio : load_ratio;
      if (q.dual)
        for (Arm& a : circuit.arms)
          a = DualArm(a);
      break;
    case Termination::RI:
      circuit.source_resistance = 1;
      circuit.load_resistance = std::nullopt;
      break;
    case Termination::ZeroR:
      // The dual of the open-output ladder, turned end for end: its source
      // resistor becomes the load, its open end the ideal source.
      circuit.source_resistance = 0;
      circuit.load_resistance = 1.0;
      for (Arm& a : circuit.arms)
        a = DualArm(a);
      std::reverse(circuit.arms.begin(), circuit.arms.end());
      break;
  }
  for (std::size_t i = 0; i < circuit.arms.size(); ++i)
    circuit.arms[i].number = static_cast<int>(i + 1);
  return circuit;
}

// 53, 64 or 113: numeric_limits is not specialized for __float128 in
// standard C++.
template <typename T>
int SignificandBits() {
  if constexpr (std::numeric_limits<T>::is_specialized) {
    return std::numeric_limits<T>::digits;
  } else {
    return 113;
  }
}

// One attempt: the poles, zeros and removals in T, then the refinement and
// the check in double. `error` receives the error bound of the removals
// (relative, first order), which says whether a failure is the arithmetic's.
template <typename T>
Attempt TryPrecision(const LadderRequest& q, const Design<double>& c, double dc_loss,
                     EllipticPrototype& out, double& error) {
  const bool singly = q.termination != Termination::RR;
  Sections<T> sections;
  if constexpr (std::is_same_v<T, double>) {
    sections = singly ? PeelSingly(c) : PeelDoubly(c);
  } else {
    const Design<T> design = MakeDesign<T>(q.n, q.ap, q.ws, q.type);
    sections = singly ? PeelSingly(design) : PeelDoubly(design);
  }
  error = sections.gain * static_cast<double>(Ops<T>::Epsilon());
  // Doubly terminated and odd singly terminated ladders start with shunt
  // capacitors; even singly terminated ones with series inductors.
  const bool series_main = singly && !c.odd;
  ProtoLadder p = MakeProto(sections, series_main, static_cast<double>(c.load_ratio));
  if (!UsablyPositive(p)) return Attempt::NotPositive;
  const double load_ratio = singly ? 1.0 : c.load_ratio;
  const bool relative_to_dc = singly && dc_loss > 0;
  // The start is checked first: where the zero shifting kept its digits, it
  // is the ladder, and Newton's method would move only its last ones.
  LadderCircuit circuit = Assemble(p, q, load_ratio);
  double deviation = CheckDeviationDb(c, circuit, q.ws, relative_to_dc);
  if (!(deviation <= kUnrefinedToleranceDb)) {
    // The error bound overstates by orders of magnitude; a start can meet the
    // conditions to their rounding only where it is small.
    if (!Refine(c, p, singly, !series_main, error < 1e-11)) return Attempt::NoConvergence;
    if (!UsablyPositive(p)) return Attempt::NotPositive;
    circuit = Assemble(p, q, load_ratio);
    deviation = CheckDeviationDb(c, circuit, q.ws, relative_to_dc);
    if (!(deviation <= kEllipticCheckToleranceDb)) return Attempt::CheckMissed;
  }
  out.circuit = std::move(circuit);
  out.load_ratio = q.termination == Termination::RR ? (q.dual ? 1 / load_ratio : load_ratio) : 1;
  out.check_deviation_db = deviation;
  out.precision_bits = SignificandBits<T>();
  return Attempt::Done;
}

}  // namespace

EllipticCharacteristic EllipticDesign(std::int32_t n, double ap, double ws,
                                      EllipticEvenType even_type) {
  if (n < 1 || n > kEllipticMaxOrder) {
    throw std::invalid_argument("an elliptic characteristic of order " + std::to_string(n) +
                                " is not computed: orders 1 to " +
                                std::to_string(kEllipticMaxOrder) + " are");
  }
  CheckSpecification(ap, ws);
  const Design<double> c = MakeDesign<double>(n, ap, ws, even_type);
  EllipticCharacteristic out;
  out.order = n;
  out.even_type = even_type;
  out.ap = ap;
  out.ws = ws;
  out.epsilon = c.eps;
  out.selectivity = c.selectivity;
  const double log_q1 = static_cast<double>(n) * elliptic::LogNome(c.k, c.kc);
  out.as_reached = AsFromLogNome(c.eps * c.eps, log_q1);
  out.dc_loss = (!c.odd && even_type == EllipticEvenType::B) ? ap : 0.0;
  out.reflection_zeros.reserve(static_cast<std::size_t>(c.zero_count) + 1);
  if (c.odd || c.dc_double_zero) out.reflection_zeros.push_back(0.0);
  for (int i = 0; i < c.zero_count; ++i)
    out.reflection_zeros.push_back(c.zeros[i]);
  out.ripple_peaks.assign(c.peaks, c.peaks + c.peak_count);
  out.transmission_zeros.assign(c.tz, c.tz + c.tz_count);
  out.stopband_minima.assign(c.minima, c.minima + c.minimum_count);
  for (int i = 0; i < n; ++i)
    out.poles.emplace_back(c.poles[i].re, c.poles[i].im);
  return out;
}

double EllipticFunctionMagnitude(const EllipticCharacteristic& c, double omega) {
  for (double t : c.transmission_zeros)
    if (omega == t) return std::numeric_limits<double>::infinity();
  return RawMagnitude(c, omega) / RawMagnitude(c, 1.0);
}

double EllipticIdealLossDb(const EllipticCharacteristic& c, Termination termination, double omega) {
  const double f = EllipticFunctionMagnitude(c, omega);
  if (std::isinf(f)) return f;
  const double ef = c.epsilon * f;
  const double loss = 10 / kLn10 * std::log1p(ef * ef);
  return termination == Termination::RR ? loss : loss - c.dc_loss;
}

std::int32_t EllipticOrder(double ap, double as, double ws, EllipticEvenType even_type) {
  CheckSpecification(ap, ws);
  CheckAs(as);
  const std::optional<double> log_q1 = LogNomeOfDiscrimination(Eps2(ap), as);
  if (!log_q1) return 1;
  const double y = *log_q1 / LogNomeAtEdge(1, ws, even_type);
  std::int32_t n = RoundOrder(y);
  if (n % 2 == 0 && n < std::numeric_limits<std::int32_t>::max()) {
    // The even order is the modified function: the order it would need at
    // the selectivity it maps.
    const double y_even = *log_q1 / LogNomeAtEdge(n, ws, even_type);
    if (RoundOrder(y_even) > n) ++n;
  }
  return n;
}

double EllipticAsReached(double ap, std::int32_t n, double ws, EllipticEvenType even_type) {
  CheckSpecification(ap, ws);
  CheckOrderArgument(n);
  return AsFromLogNome(Eps2(ap), static_cast<double>(n) * LogNomeAtEdge(n, ws, even_type));
}

double EllipticWsNeeded(double ap, double as, std::int32_t n, EllipticEvenType even_type) {
  CheckSpecification(ap, 2.0);
  CheckAs(as);
  CheckOrderArgument(n);
  const std::optional<double> log_q1 = LogNomeOfDiscrimination(Eps2(ap), as);
  if (!log_q1) return 1.0;
  const elliptic::Modulus<double> m =
      elliptic::ModulusFromLogNome(*log_q1 / static_cast<double>(n));
  // ξ − 1 = (1 − k)/k = k'²/((1 + k) k).
  const double d = m.kc * m.kc / ((1 + m.k) * m.k);
  if (n % 2 != 0) return 1 + d;
  return 1 + std::exp(LogMappedEdgeExcess<double>(n, d, even_type));
}

double EllipticApResult(double as, double ws, std::int32_t n, EllipticEvenType even_type) {
  CheckSpecification(1.0, ws);
  CheckAs(as);
  CheckOrderArgument(n);
  const double log_q1 = static_cast<double>(n) * LogNomeAtEdge(n, ws, even_type);
  double log_inverse_k1;
  if (log_q1 < -40) {
    log_inverse_k1 = -std::log(4.0) - 0.5 * log_q1;
  } else {
    log_inverse_k1 = -std::log(elliptic::ModulusFromLogNome(log_q1).k);
  }
  // ε² = k1² (10^(As/10) − 1).
  const double x = as * 0.1 * kLn10;
  const double log_e_as = x > 40 ? x + std::log1p(-std::exp(-x)) : std::log(std::expm1(x));
  const double log_eps2 = log_e_as - 2 * log_inverse_k1;
  const double log1p_exp =
      log_eps2 > 40 ? log_eps2 + std::log1p(std::exp(-log_eps2)) : std::log1p(std::exp(log_eps2));
  return 10 / kLn10 * log1p_exp;
}

}  // namespace quarnel

namespace quarnel {

bool EllipticSinglyTerminatedDual(Termination termination, std::int32_t n) {
  const bool odd = (n % 2) != 0;
  return termination == Termination::ZeroR ? odd : !odd;
}

EllipticPrototype EllipticLadder(std::int32_t n, double ap, double ws, EllipticEvenType even_type,
                                 Termination termination, bool dual) {
  CheckOrderRange(n);
  CheckSpecification(ap, ws);
  if (termination != Termination::RR && dual != EllipticSinglyTerminatedDual(termination, n)) {
    const bool odd = (n % 2) != 0;
    const std::string have = EllipticSinglyTerminatedDual(termination, n)
                                 ? "series inductors between shunt series LC arms"
                                 : "shunt capacitors between series parallel LC arms";
    throw EllipticRefusal(
        EllipticRefusalReason::FormUnavailable,
        std::string("a singly terminated elliptic ladder of ") + (odd ? "odd" : "even") +
            " order exists in one form only, " + have + ": the other would end in a " +
            (termination == Termination::RI ? "series arm at its open output"
                                            : "shunt arm across its ideal source"));
  }
  const LadderRequest q{n, ap, ws, even_type, termination, dual};
  const Design<double> c = MakeDesign<double>(n, ap, ws, even_type);
  const double dc_loss = (!c.odd && even_type == EllipticEvenType::B) ? ap : 0.0;
  EllipticPrototype out;
  // The error bounds of the removals are pessimistic by orders of
  // magnitude: below 1e-6 a negative element is certainly the design's, and
  // above 1e12 in double the 11 more bits of long double cannot help.
  constexpr double kCertain = 1e-6;
  constexpr double kHopelessInDouble = 1e12;
  constexpr double kTrustworthy = 1e-2;
  double error = 0;
  Attempt last = TryPrecision<double>(q, c, dc_loss, out, error);
  if (last == Attempt::Done) return out;
  bool realizable = !(last == Attempt::NotPositive && error < kCertain);
  if (realizable && !(error > kHopelessInDouble)) {
    last = TryPrecision<long double>(q, c, dc_loss, out, error);
    if (last == Attempt::Done) return out;
  }
#ifdef QUARNEL_WIDE_FLOAT128
  if (realizable) {
    last = TryPrecision<__float128>(q, c, dc_loss, out, error);
    if (last == Attempt::Done) return out;
  }
#endif
  if (last == Attempt::NotPositive && error < kTrustworthy) realizable = false;
  if (!realizable) {
    throw EllipticRefusal(EllipticRefusalReason::NotRealizable,
                          "no elliptic ladder of order " + std::to_string(n) +
                              " exists for this Ap and Ws: an element would be negative "
                              "(the stopband attenuation is too low for the order; a higher "
                              "order, a larger Ap or a larger Ws gives one)");
  }
  throw EllipticRefusal(EllipticRefusalReason::PrecisionExhausted,
                        "the elliptic ladder of order " + std::to_string(n) +
                            " cannot be synthesized to the accuracy its loss needs: its "
                            "element values lose too many digits (a stopband attenuation of "
                            "hundreds of dB, or an extreme ripple)");
}

}  // namespace quarnel
