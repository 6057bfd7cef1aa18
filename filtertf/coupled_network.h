// The coupled-resonator ladder in normalized form, and its characteristic
// function with the derivatives that its correction needs. Part of the
// coupled-resonator design (coupled_resonator.h); not a general analysis.
//
// Normalization: impedances over Z, angular frequencies over ω0 = 2π·fo, so
// that a reactance ωL becomes Ω·L̂ with Ω = ω/ω0 and L̂ = ω0·L/Z, and a
// susceptance ωC becomes Ω·Ĉ with Ĉ = ω0·C·Z. Both terminations are 1.
//
// The ladder from the source: coupling 0, resonator 0, coupling 1, …,
// resonator n − 1, coupling n. A coupling is a series capacitor (top-C; its
// parameter is the elastance Ŝ = 1/Ĉ, so that its reactance −Ŝ/Ω is linear
// in it) or a series inductor (top-L; parameter L̂). A resonator is a shunt
// L̂ (fixed, the same in all) in parallel with its tuning capacitor Ĉ (the
// parameter).
//
// A lossless chain matrix at a real frequency is [[a, jb], [jc, d]] with a,
// b, c, d real, so everything here is real arithmetic. Between equal
// terminations the characteristic function is
//   K = S11/S21 = ((a − d) + j(b − c))/2,   loss = 10·log10(1 + |K|²) dB,
// and for a network that reads the same from both ends (a = d) K is
// imaginary: k = Im K carries the sign that the correction works with.
#pragma once

#include <complex>
#include <vector>

namespace quarnel::coupled {

struct Abcd {
  double a = 1, b = 0, c = 0, d = 1;
};

inline Abcd operator*(const Abcd& x, const Abcd& y) {
  return {x.a * y.a - x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          -x.c * y.b + x.d * y.d};
}
inline Abcd operator+(const Abcd& x, const Abcd& y) {
  return {x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d};
}
inline Abcd operator*(double s, const Abcd& x) {
  return {s * x.a, s * x.b, s * x.c, s * x.d};
}
inline std::complex<double> CharacteristicOf(const Abcd& m) {
  return {(m.a - m.d) / 2, (m.b - m.c) / 2};
}

struct Network {
  bool top_c = true;           // coupling capacitors (else coupling inductors)
  double inductance = 1;       // L̂ of every resonator
  std::vector<double> series;  // n + 1 couplings: Ŝ (top-C) or L̂ (top-L)
  std::vector<double> tuning;  // n tuning capacitors Ĉ
  int Order() const { return static_cast<int>(tuning.size()); }
  int Arms() const { return 2 * Order() + 1; }
};

// K at Ω > 0.
std::complex<double> Characteristic(const Network& net, double omega);

// Loss in dB at Ω > 0.
double LossDb(const Network& net, double omega);

// K at one frequency with its derivatives: by Ω up to `order` (0 to 2), by
// the parameter of each arm when `parameters` (arm i: even i is coupling
// i/2, odd i is resonator (i − 1)/2), and of dK/dΩ by each parameter when
// `mixed`. The buffers are kept between calls.
class Sensitivity {
 public:
  void Evaluate(const Network& net, double omega, int order, bool parameters, bool mixed);

  std::complex<double> k;                       // K
  std::complex<double> dk;                      // dK/dΩ, order 1 or more
  std::complex<double> d2k;                     // d²K/dΩ², order 2
  std::vector<std::complex<double>> dk_dp;      // ∂K/∂p_i
  std::vector<std::complex<double>> d2k_dp_dw;  // ∂²K/∂p_i∂Ω

 private:
  std::vector<Abcd> m0_, m1_, m2_;  // arm matrices and their Ω derivatives
  std::vector<double> dv_dp_, d2v_dp_dw_;
  std::vector<Abcd> p0_, p1_, p2_;  // prefix products and derivatives
  std::vector<Abcd> s0_, s1_;       // suffix products
};

// Solves A·x = b (A row-major, size n×n) by Gaussian elimination with
// partial pivoting after scaling every row to a largest entry of 1. Returns
// false when a pivot vanishes; A and b are overwritten, x goes into b.
bool SolveLinear(std::vector<double>& a, std::vector<double>& b, int n);

}  // namespace quarnel::coupled
