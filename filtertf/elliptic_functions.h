// Complete elliptic integrals, the nome and the Jacobi elliptic functions, in
// any of the precisions of filtertf/wide_float.h.
//
// K(k) comes from the arithmetic-geometric mean, K = π / (2·AGM(1, k')). The
// nome q = exp(−π K'/K) is carried as its logarithm, and a modulus is
// recovered from a nome through the theta series, switching to the
// complementary nome when q is not small, so that every series converges in a
// few terms. The Jacobi functions take their argument in units of K (u = 1 is
// the quarter period) and come from the descending Landen transformation: the
// modulus is reduced until the function is a cosine, and the transformation
// is then undone, which works for complex arguments as well (S. J. Orfanidis,
// "Lecture notes on elliptic filter design", 2006).
//
// Every function takes a modulus together with its complement k' = √(1 − k²),
// which the caller computes without cancellation where k is near 1.
#pragma once

#include "filtertf/wide_float.h"

namespace quarnel::elliptic {

using wide::Complex;
using wide::Ops;

// The arithmetic-geometric mean of 1 and b (0 < b ≤ 1).
template <typename T>
T Agm(T b) {
  T a = 1;
  const T tolerance = Ops<T>::Epsilon();
  for (int i = 0; i < 64; ++i) {
    const T next_a = (a + b) / 2;
    const T next_b = Ops<T>::Sqrt(a * b);
    a = next_a;
    b = next_b;
    if (wide::Abs(a - b) <= tolerance * a) break;
  }
  return (a + b) / 2;
}

// K(k) from the complement k'.
template <typename T>
T CompleteK(T kc) {
  return Ops<T>::Pi() / (2 * Agm(kc));
}

// ln q = −π K'(k) / K(k).
template <typename T>
T LogNome(T k, T kc) {
  return -Ops<T>::Pi() * Agm(kc) / Agm(k);
}

template <typename T>
struct Modulus {
  T k = 0;
  T kc = 0;  // √(1 − k²)
};

namespace detail {
// θ2(q)/(2 q^¼), θ3(q), θ4(q) for q ≤ e^−π, from their series.
template <typename T>
struct Thetas {
  T theta2_reduced = 0;
  T theta3 = 0;
  T theta4 = 0;
};
template <typename T>
Thetas<T> ThetaSeries(T q) {
  const T tolerance = Ops<T>::Epsilon() / 4;
  Thetas<T> t{1, 1, 1};
  T square = 1;  // q^(j²), from q^((j−1)²) · q^(2j−1)
  T odd = q;     // q^(2j−1)
  T power = 1;   // q^j
  for (int j = 1; j < 32; ++j) {
    square *= odd;
    odd *= q * q;
    power *= q;
    t.theta2_reduced += square * power;  // q^(j(j+1))
    t.theta3 += 2 * square;
    t.theta4 += (j % 2 != 0 ? -2 : 2) * square;
    if (square < tolerance) break;
  }
  return t;
}
}  // namespace detail

// The modulus whose nome has the logarithm `log_q` (< 0).
template <typename T>
Modulus<T> ModulusFromLogNome(T log_q) {
  const T pi = Ops<T>::Pi();
  // k = (θ2/θ3)², k' = (θ4/θ3)²; for ln q > −π the roles swap under the
  // complementary nome q' = exp(π² / ln q).
  const bool complementary = log_q > -pi;
  const T lq = complementary ? pi * pi / log_q : log_q;
  const T q = Ops<T>::Exp(lq);
  const detail::Thetas<T> t = detail::ThetaSeries(q);
  const T ratio2 = t.theta2_reduced / t.theta3;
  const T a = 4 * Ops<T>::Exp(lq / 2) * ratio2 * ratio2;  // (θ2/θ3)²
  const T r4 = t.theta4 / t.theta3;
  const T b = r4 * r4;  // (θ4/θ3)²
  return complementary ? Modulus<T>{b, a} : Modulus<T>{a, b};
}

// The descending Landen sequence k₁, k₂, … of a modulus, down to a modulus
// so small that cd(uK) is cos(uπ/2) to the precision of T.
template <typename T>
struct LandenSequence {
  static constexpr int kMaxSteps = 16;
  int steps = 0;
  T k[kMaxSteps] = {};
};

template <typename T>
LandenSequence<T> Landen(T k, T kc) {
  LandenSequence<T> s;
  const T limit = Ops<T>::Sqrt(Ops<T>::Epsilon()) / 4;
  while (k > limit && s.steps < LandenSequence<T>::kMaxSteps) {
    // k₊ = (1 − k')/(1 + k') = (k/(1 + k'))², k₊' = 2√k'/(1 + k').
    const T next_k = (k / (1 + kc)) * (k / (1 + kc));
    const T next_kc = 2 * Ops<T>::Sqrt(kc) / (1 + kc);
    s.k[s.steps++] = next_k;
    k = next_k;
    kc = next_kc;
  }
  return s;
}

// cd(uK, k) for real u.
template <typename T>
T Cd(T u, const LandenSequence<T>& s) {
  T w = Ops<T>::Cos(u * Ops<T>::Pi() / 2);
  for (int i = s.steps - 1; i >= 0; --i)
    w = (1 + s.k[i]) * w / (1 + s.k[i] * w * w);
  return w;
}

// cd(uK, k) for complex u.
template <typename T>
Complex<T> Cd(Complex<T> u, const LandenSequence<T>& s) {
  const T half_pi = Ops<T>::Pi() / 2;
  Complex<T> w = wide::Cos(Complex<T>(u.re * half_pi, u.im * half_pi));
  // (1 + k) w / d, d = 1 + k w², as (1 + k) w conj(d) / |d|²: one real
  // division per step instead of the three of a complex quotient.
  for (int i = s.steps - 1; i >= 0; --i) {
    const Complex<T> d = 1 + s.k[i] * (w * w);
    const T factor = (1 + s.k[i]) / (d.re * d.re + d.im * d.im);
    const Complex<T> t = w * wide::Conj(d);
    w = Complex<T>(factor * t.re, factor * t.im);
  }
  return w;
}

// cd(u_i K, k) of several real u_i from w_i = cos(u_i π/2), in place, each
// by the arithmetic of Cd, with the Landen steps of all of them interleaved:
// their divisions then overlap instead of waiting on one another.
template <typename T>
void CdFromCosines(T* w, int count, const LandenSequence<T>& s) {
  for (int i = s.steps - 1; i >= 0; --i)
    for (int j = 0; j < count; ++j)
      w[j] = (1 + s.k[i]) * w[j] / (1 + s.k[i] * w[j] * w[j]);
}

// cd(u_i K, k) of several real u_i.
template <typename T>
void CdOfMany(const T* u, int count, const LandenSequence<T>& s, T* out) {
  for (int j = 0; j < count; ++j)
    out[j] = Ops<T>::Cos(u[j] * Ops<T>::Pi() / 2);
  CdFromCosines(out, count, s);
}

// cd((u_i + j v)K, k) of several real u_i and one v, each by the arithmetic
// of Cd, from cos and sin of u_i π/2: cosh and sinh of the common imaginary
// part once, and the Landen steps interleaved.
template <typename T>
void CdOfManyShifted(const T* cos_a, const T* sin_a, int count, T v, const LandenSequence<T>& s,
                     Complex<T>* out) {
  const T b = v * (Ops<T>::Pi() / 2);
  const T cosh_b = Ops<T>::Cosh(b);
  const T sinh_b = Ops<T>::Sinh(b);
  for (int j = 0; j < count; ++j)
    out[j] = Complex<T>(cos_a[j] * cosh_b, -sin_a[j] * sinh_b);
  for (int i = s.steps - 1; i >= 0; --i) {
    for (int j = 0; j < count; ++j) {
      const Complex<T> w = out[j];
      const Complex<T> d = 1 + s.k[i] * (w * w);
      const T factor = (1 + s.k[i]) / (d.re * d.re + d.im * d.im);
      const Complex<T> t = w * wide::Conj(d);
      out[j] = Complex<T>(factor * t.re, factor * t.im);
    }
  }
}

// sn(uK, k) = cd((1 − u)K, k).
template <typename T>
T Sn(T u, const LandenSequence<T>& s) {
  return Cd(1 - u, s);
}

// The real y with sn(j·yK, k) = j·t (t ≥ 0), by undoing the Landen steps of
// sn on the imaginary axis: t₊ = t (1 + k')/(1 + √(1 + k²t²)), and at the
// end sn(j·yK) = j sinh(yπ/2). `k`, `kc` are the modulus the sequence starts
// from.
template <typename T>
T ArcSnImaginary(T t, T k, T kc, const LandenSequence<T>& s) {
  for (int i = 0; i < s.steps; ++i) {
    t = t * (1 + kc) / (1 + Ops<T>::Sqrt(1 + k * k * t * t));
    k = s.k[i];
    kc = 2 * Ops<T>::Sqrt(kc) / (1 + kc);
  }
  const T asinh = Ops<T>::Log(t + Ops<T>::Sqrt(1 + t * t));
  return 2 * asinh / Ops<T>::Pi();
}

}  // namespace quarnel::elliptic
