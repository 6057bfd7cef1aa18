#include "two_port.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ladder_analysis.h"

namespace quarnel {
namespace {

using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLog10Of2 = 0.30102999566398120;

Complex Mul(const Complex& a, const Complex& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

bool Finite(const Complex& z) {
  return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// a / b by the textbook formula, falling back on the careful library
// division where |b|² leaves the double range or b is 0.
Complex Div(const Complex& a, const Complex& b) {
  const double n = b.real() * b.real() + b.imag() * b.imag();
  if (!(n > 0x1p-1000) || !(n < 0x1p1000)) return a / b;
  const double re = (a.real() * b.real() + a.imag() * b.imag()) / n;
  const double im = (a.imag() * b.real() - a.real() * b.imag()) / n;
  return {re, im};
}

Complex Inv(const Complex& b) {
  return Div(Complex(1, 0), b);
}

// The normalized immittance of an arm (impedance over r0 in the line,
// admittance times r0 to ground); not finite where it is infinite. With
// k = 1/Q + j, an inductor's impedance is ωL·kl and a capacitor's
// admittance ωC·kc.
Complex ArmValue(const Arm& arm, double w, double r0, Complex kl, Complex kc) {
  const bool series = arm.placement == ArmPlacement::Series;
  const Complex zl = (w * arm.inductance / r0) * kl;   // inductor impedance / r0
  const Complex yc = (w * arm.capacitance * r0) * kc;  // capacitor admittance · r0
  switch (arm.kind) {
    case ArmKind::Inductor:
      return series ? zl : Inv(zl);
    case ArmKind::Capacitor:
      return series ? Inv(yc) : yc;
    case ArmKind::SeriesLC:
      // In the line: zl + 1/yc; to ground: 1/(zl + 1/yc) = yc/(1 + zl·yc).
      return series ? zl + Inv(yc) : Div(yc, 1.0 + Mul(zl, yc));
    case ArmKind::ParallelLC:
      // In the line: 1/(yc + 1/zl) = zl/(1 + zl·yc); to ground: yc + 1/zl.
      return series ? Div(zl, 1.0 + Mul(zl, yc)) : yc + Inv(zl);
  }
  return {};
}

void Rescale(ChainMatrix& c) {
  double largest = 0;
  for (const auto& row : c.m)
    for (const Complex& z : row)
      largest = std::max({largest, std::fabs(z.real()), std::fabs(z.imag())});
  if (largest == 0 || !std::isfinite(largest)) return;
  int k = 0;
  std::frexp(largest, &k);
  for (auto& row : c.m)
    for (Complex& z : row)
      z = {std::ldexp(z.real(), -k), std::ldexp(z.imag(), -k)};
  c.exponent += k;
}

// 1/Q + j: the factor of ωL or ωC in a part's immittance.
Complex LossFactor(double q) {
  return {1.0 / q, 1.0};
}

}  // namespace

ChainMatrix LadderChainMatrix(const LadderCircuit& circuit, double omega, double r0) {
  if (!(omega > 0) || !std::isfinite(omega))
    throw std::invalid_argument("the chain matrix needs a finite frequency above 0");
  static constexpr double kHigh = 0x1p200;
  static constexpr double kLow = 0x1p-200;
  const Complex kl = LossFactor(circuit.inductor_q);
  const Complex kc = LossFactor(circuit.capacitor_q);
  ChainMatrix c;
  c.m[0][0] = c.m[1][1] = 1;
  c.m[0][1] = c.m[1][0] = 0;
  for (const Arm& arm : circuit.arms) {
    const bool series = arm.placement == ArmPlacement::Series;
    const Complex v = ArmValue(arm, omega, r0, kl, kc);
    if (!Finite(v)) {
      // The arm's matrix over its immittance, as in the full analysis.
      c.infinite = true;
      for (auto& row : c.m) {
        if (series) {
          row[1] = row[0];
          row[0] = 0;
        } else {
          row[0] = row[1];
          row[1] = 0;
        }
      }
      continue;
    }
    for (auto& row : c.m) {
      if (series)
        row[1] += Mul(row[0], v);
      else
        row[0] += Mul(row[1], v);
    }
    double largest = 0;
    for (const auto& row : c.m)
      for (const Complex& z : row)
        largest = std::max({largest, std::fabs(z.real()), std::fabs(z.imag())});
    if (largest > kHigh || (largest < kLow && largest > 0)) Rescale(c);
  }
  return c;
}

double LadderLossDb(const LadderCircuit& circuit, double frequency_hz) {
  if (frequency_hz == 0 || std::isinf(frequency_hz)) {
    const AnalysisPoint p = AnalyzeLadder(circuit, frequency_hz);
    return p.transmission_zero ? std::numeric_limits<double>::infinity() : p.loss_db;
  }
  const double rs = circuit.source_resistance;
  const bool resistive_source = rs > 0;
  if (!resistive_source && !circuit.load_resistance)
    throw std::invalid_argument("a ladder needs a source or a load resistance");
  const double r0 = resistive_source ? rs : *circuit.load_resistance;
  const ChainMatrix c = LadderChainMatrix(circuit, kTwoPi * frequency_hz, r0);
  if (c.infinite) return std::numeric_limits<double>::infinity();
  // Vs/V2 = A + B·gl + rn·(C + D·gl), as in AnalyzeLadder.
  const double gl = circuit.load_resistance ? r0 / *circuit.load_resistance : 0.0;
  const double rn = rs / r0;
  const Complex n = c.m[0][0] + c.m[0][1] * gl + rn * (c.m[1][0] + c.m[1][1] * gl);
  const double magnitude = std::abs(n);
  if (magnitude == 0 || !std::isfinite(magnitude)) return std::numeric_limits<double>::infinity();
  double loss = 20.0 * (std::log10(magnitude) + static_cast<double>(c.exponent) * kLog10Of2);
  if (resistive_source && circuit.load_resistance)
    loss -= 10.0 * (std::log10(4.0) + std::log10(gl) + std::log10(rn));
  return loss;
}

PortReferences LadderPortReferences(const LadderCircuit& circuit) {
  PortReferences refs;
  refs.port1_is_z = !(circuit.source_resistance > 0);
  refs.port1 = refs.port1_is_z ? circuit.impedance : circuit.source_resistance;
  refs.port2_is_z = !circuit.load_resistance;
  refs.port2 = refs.port2_is_z ? circuit.impedance : *circuit.load_resistance;
  return refs;
}

SParameters LadderSParameters(const LadderCircuit& circuit, double frequency_hz, double z1,
                              double z2) {
  if (!(frequency_hz > 0) || !std::isfinite(frequency_hz))
    throw std::invalid_argument("S-parameters need a finite frequency above 0");
  if (!(z1 > 0) || !(z2 > 0) || !std::isfinite(z1) || !std::isfinite(z2))
    throw std::invalid_argument("port references must be positive resistances");
  // Normalized to z1: with A, B/z1, C·z1, D and r = z2/z1,
  //   Δ   = A·r + B + C·r + D
  //   S11 = (A·r + B − C·r − D)/Δ      S22 = (−A·r + B − C·r + D)/Δ
  //   S21 = 2·sqrt(r)/Δ                S12 = 2·sqrt(r)·(AD − BC)/Δ
  // (B and C normalized; AD − BC = 1 for the reciprocal ladder.)
  const ChainMatrix c = LadderChainMatrix(circuit, kTwoPi * frequency_hz, z1);
  const double r = z2 / z1;
  const Complex a = c.m[0][0];
  const Complex b = c.m[0][1];
  const Complex cc = c.m[1][0];
  const Complex d = c.m[1][1];
  const Complex delta = a * r + b + cc * r + d;
  SParameters s;
  s.frequency = frequency_hz;
  s.s11 = (a * r + b - cc * r - d) / delta;
  s.s22 = (-a * r + b - cc * r + d) / delta;
  if (c.infinite) {
    s.s21 = s.s12 = 0;  // the true Δ is infinitely large
  } else {
    // 2·sqrt(r)/(Δ·2^e); the ladder is reciprocal, so S12 = S21.
    const Complex t = 2.0 * std::sqrt(r) / delta;
    const int e = static_cast<int>(std::clamp(-c.exponent, -4000L, 4000L));
    s.s21 = {std::ldexp(t.real(), e), std::ldexp(t.imag(), e)};
    s.s12 = s.s21;
  }
  return s;
}

}  // namespace quarnel
