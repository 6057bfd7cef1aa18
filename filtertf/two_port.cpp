#include "filtertf/two_port.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/math_constants.h"
#include "filtertf/ladder_analysis.h"

namespace quarnel {
namespace {

using Complex = std::complex<double>;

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
Complex ArmValue(const PreparedArm& arm, double w, Complex kl, Complex kc) {
  const Complex zl = (w * arm.l) * kl;  // inductor impedance / r0
  const Complex yc = (w * arm.c) * kc;  // capacitor admittance · r0
  switch (arm.kind) {
    case ArmKind::Inductor:
      return arm.series ? zl : Inv(zl);
    case ArmKind::Capacitor:
      return arm.series ? Inv(yc) : yc;
    case ArmKind::SeriesLC:
      // In the line: zl + 1/yc; to ground: 1/(zl + 1/yc) = yc/(1 + zl·yc).
      return arm.series ? zl + Inv(yc) : Div(yc, 1.0 + Mul(zl, yc));
    case ArmKind::ParallelLC:
      // In the line: 1/(yc + 1/zl) = zl/(1 + zl·yc); to ground: yc + 1/zl.
      return arm.series ? Div(zl, 1.0 + Mul(zl, yc)) : yc + Inv(zl);
    case ArmKind::ResonatorsInParallel: {
      // The series LC's admittance beside the parallel LC's.
      const Complex zl2 = (w * arm.l2) * kl;
      const Complex yc2 = (w * arm.c2) * kc;
      const Complex y = Div(yc, 1.0 + Mul(zl, yc)) + yc2 + Inv(zl2);
      return arm.series ? Inv(y) : y;
    }
    case ArmKind::ResonatorsInSeries: {
      // The series LC's impedance and the parallel LC's, one after the other.
      const Complex zl2 = (w * arm.l2) * kl;
      const Complex yc2 = (w * arm.c2) * kc;
      const Complex z = zl + Inv(yc) + Div(zl2, 1.0 + Mul(zl2, yc2));
      return arm.series ? z : Inv(z);
    }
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

void PrepareArms(const LadderCircuit& circuit, double r0, std::vector<PreparedArm>& arms) {
  arms.resize(circuit.arms.size());
  for (std::size_t i = 0; i < arms.size(); ++i) {
    const Arm& arm = circuit.arms[i];
    arms[i] = {arm.placement == ArmPlacement::Series,
               arm.kind,
               arm.inductance / r0,
               arm.capacitance * r0,
               arm.inductance2 / r0,
               arm.capacitance2 * r0};
  }
}

ChainMatrix PreparedChainMatrix(std::span<const PreparedArm> arms, double omega, Complex kl,
                                Complex kc) {
  static constexpr double kHigh = 0x1p200;
  ChainMatrix c;
  c.m[0][0] = c.m[1][1] = 1;
  c.m[0][1] = c.m[1][0] = 0;
  for (const PreparedArm& arm : arms) {
    const Complex v = ArmValue(arm, omega, kl, kc);
    if (!Finite(v)) {
      // The arm's matrix over its immittance, as in the full analysis.
      c.infinite = true;
      for (auto& row : c.m) {
        if (arm.series) {
          row[1] = row[0];
          row[0] = 0;
        } else {
          row[0] = row[1];
          row[1] = 0;
        }
      }
      continue;
    }
    // Only the column that the arm changes can grow; AD − BC = 1 keeps the
    // matrix from shrinking as a whole.
    const int col = arm.series ? 1 : 0;
    c.m[0][col] += Mul(c.m[0][1 - col], v);
    c.m[1][col] += Mul(c.m[1][1 - col], v);
    const double largest =
        std::max(std::max(std::fabs(c.m[0][col].real()), std::fabs(c.m[0][col].imag())),
                 std::max(std::fabs(c.m[1][col].real()), std::fabs(c.m[1][col].imag())));
    if (largest > kHigh) Rescale(c);
  }
  return c;
}

}  // namespace

ChainMatrix LadderChainMatrix(const LadderCircuit& circuit, double omega, double r0) {
  if (!(omega > 0) || !std::isfinite(omega))
    throw std::invalid_argument("the chain matrix needs a finite frequency above 0");
  std::vector<PreparedArm> arms;
  PrepareArms(circuit, r0, arms);
  return PreparedChainMatrix(arms, omega, LossFactor(circuit.inductor_q),
                             LossFactor(circuit.capacitor_q));
}

LossEvaluator::LossEvaluator(const LadderCircuit& circuit) {
  Reload(circuit);
}

void LossEvaluator::Reload(const LadderCircuit& circuit) {
  circuit_ = &circuit;
  const double rs = circuit.source_resistance;
  resistive_source_ = rs > 0;
  if (!resistive_source_ && !circuit.load_resistance)
    throw std::invalid_argument("a ladder needs a source or a load resistance");
  const double r0 = resistive_source_ ? rs : *circuit.load_resistance;
  if (!(r0 > 0) || !std::isfinite(r0))
    throw std::invalid_argument("the terminating resistances must be positive");
  gl_ = circuit.load_resistance ? r0 / *circuit.load_resistance : 0.0;
  rn_ = rs / r0;
  offset_db_ = resistive_source_ && circuit.load_resistance
                   ? 10.0 * (std::log10(4.0) + std::log10(gl_) + std::log10(rn_))
                   : 0.0;
  kl_ = LossFactor(circuit.inductor_q);
  kc_ = LossFactor(circuit.capacitor_q);
  PrepareArms(circuit, r0, arms_);
}

double LossEvaluator::LossDb(double frequency_hz) const {
  if (frequency_hz == 0 || std::isinf(frequency_hz)) {
    const AnalysisPoint p = AnalyzeLadder(*circuit_, frequency_hz);
    return p.transmission_zero ? std::numeric_limits<double>::infinity() : p.loss_db;
  }
  if (!(frequency_hz > 0)) throw std::invalid_argument("frequency must be 0 or positive");
  const ChainMatrix c = PreparedChainMatrix(arms_, kTwoPi * frequency_hz, kl_, kc_);
  return LossFromChain(c);
}

double LossEvaluator::LossFromChain(const ChainMatrix& c) const {
  if (c.infinite) return std::numeric_limits<double>::infinity();
  // Vs/V2 = A + B·gl + rn·(C + D·gl), as in AnalyzeLadder.
  const Complex n = c.m[0][0] + c.m[0][1] * gl_ + rn_ * (c.m[1][0] + c.m[1][1] * gl_);
  const double norm = n.real() * n.real() + n.imag() * n.imag();
  double log_magnitude = 0;
  if (norm > 0x1p-900 && norm < 0x1p900) {
    log_magnitude = 0.5 * std::log10(norm);
  } else {
    const double magnitude = std::abs(n);
    if (magnitude == 0 || !std::isfinite(magnitude)) return std::numeric_limits<double>::infinity();
    log_magnitude = std::log10(magnitude);
  }
  return 20.0 * (log_magnitude + static_cast<double>(c.exponent) * kLog10Of2) - offset_db_;
}

namespace {

constexpr int kLanes = 4;

// Complex values of kLanes frequencies side by side.
struct Lanes {
  double re[kLanes];
  double im[kLanes];
};

// x += y·v lane by lane, as Mul and operator+= do it.
void MulAdd(Lanes& x, const Lanes& y, const Lanes& v) {
  for (int k = 0; k < kLanes; ++k) {
    const double re = y.re[k] * v.re[k] - y.im[k] * v.im[k];
    const double im = y.re[k] * v.im[k] + y.im[k] * v.re[k];
    x.re[k] += re;
    x.im[k] += im;
  }
}

// a / b as Div's textbook branch; `bad` marks the lanes where Div would
// take the careful division instead.
void DivLanes(const Lanes& a, const Lanes& b, Lanes& out, bool* bad) {
  for (int k = 0; k < kLanes; ++k) {
    const double n = b.re[k] * b.re[k] + b.im[k] * b.im[k];
    if (!(n > 0x1p-1000) || !(n < 0x1p1000)) bad[k] = true;
    out.re[k] = (a.re[k] * b.re[k] + a.im[k] * b.im[k]) / n;
    out.im[k] = (a.im[k] * b.re[k] - a.re[k] * b.im[k]) / n;
  }
}

// t = 1 + zl·yc lane by lane.
void OnePlusProduct(const Lanes& zl, const Lanes& yc, Lanes& t) {
  for (int k = 0; k < kLanes; ++k) {
    t.re[k] = 1.0 + (zl.re[k] * yc.re[k] - zl.im[k] * yc.im[k]);
    t.im[k] = zl.re[k] * yc.im[k] + zl.im[k] * yc.re[k];
  }
}

void AddLanes(const Lanes& a, const Lanes& b, Lanes& out) {
  for (int k = 0; k < kLanes; ++k) {
    out.re[k] = a.re[k] + b.re[k];
    out.im[k] = a.im[k] + b.im[k];
  }
}

}  // namespace

void LossEvaluator::LossDb(std::span<const double> frequencies, std::span<double> out) const {
  if (out.size() != frequencies.size()) throw std::invalid_argument("one loss per frequency");
  std::size_t i = 0;
  for (; i + kLanes <= frequencies.size(); i += kLanes)
    LossDbLanes(frequencies.data() + i, out.data() + i);
  for (; i < frequencies.size(); ++i)
    out[i] = LossDb(frequencies[i]);
}

// kLanes frequencies at once, with the arithmetic of the single-frequency
// path operation for operation, so the results are the same bit for bit; a
// lane that meets a case the single path treats apart (0 or infinite
// frequency, an infinite immittance, a careful division) is left to it.
void LossEvaluator::LossDbLanes(const double* f, double* out) const {
  static constexpr double kHigh = 0x1p200;
  bool bad[kLanes];
  double w[kLanes];
  for (int k = 0; k < kLanes; ++k) {
    bad[k] = !(f[k] > 0) || std::isinf(f[k]);
    w[k] = bad[k] ? 1.0 : kTwoPi * f[k];
  }
  Lanes m[2][2];
  long exponent[kLanes] = {};
  Lanes one;
  for (int k = 0; k < kLanes; ++k) {
    m[0][0].re[k] = m[1][1].re[k] = 1;
    m[0][0].im[k] = m[1][1].im[k] = 0;
    m[0][1].re[k] = m[0][1].im[k] = m[1][0].re[k] = m[1][0].im[k] = 0;
    one.re[k] = 1;
    one.im[k] = 0;
  }
  Lanes zl;
  Lanes yc;
  Lanes v{};
  Lanes t{};
  for (const PreparedArm& arm : arms_) {
    for (int k = 0; k < kLanes; ++k) {
      const double wl = w[k] * arm.l;
      const double wc = w[k] * arm.c;
      zl.re[k] = wl * kl_.real();
      zl.im[k] = wl * kl_.imag();
      yc.re[k] = wc * kc_.real();
      yc.im[k] = wc * kc_.imag();
    }
    switch (arm.kind) {
      case ArmKind::Inductor:
        if (arm.series)
          v = zl;
        else
          DivLanes(one, zl, v, bad);
        break;
      case ArmKind::Capacitor:
        if (arm.series)
          DivLanes(one, yc, v, bad);
        else
          v = yc;
        break;
      case ArmKind::SeriesLC:
        if (arm.series) {
          DivLanes(one, yc, t, bad);
          AddLanes(zl, t, v);
        } else {
          OnePlusProduct(zl, yc, t);
          DivLanes(yc, t, v, bad);
        }
        break;
      case ArmKind::ParallelLC:
        if (arm.series) {
          OnePlusProduct(zl, yc, t);
          DivLanes(zl, t, v, bad);
        } else {
          DivLanes(one, zl, t, bad);
          AddLanes(yc, t, v);
        }
        break;
      case ArmKind::ResonatorsInParallel:
      case ArmKind::ResonatorsInSeries:
        // Left to the single-frequency path.
        for (int k = 0; k < kLanes; ++k) {
          bad[k] = true;
          v.re[k] = v.im[k] = 0;
        }
        break;
    }
    for (int k = 0; k < kLanes; ++k) {
      if (!std::isfinite(v.re[k]) || !std::isfinite(v.im[k])) {
        bad[k] = true;
        v.re[k] = v.im[k] = 0;
      }
    }
    const int col = arm.series ? 1 : 0;
    MulAdd(m[0][col], m[0][1 - col], v);
    MulAdd(m[1][col], m[1][1 - col], v);
    for (int k = 0; k < kLanes; ++k) {
      const double largest =
          std::max(std::max(std::fabs(m[0][col].re[k]), std::fabs(m[0][col].im[k])),
                   std::max(std::fabs(m[1][col].re[k]), std::fabs(m[1][col].im[k])));
      if (!(largest > kHigh)) continue;
      ChainMatrix lane;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
          lane.m[r][c] = {m[r][c].re[k], m[r][c].im[k]};
      lane.exponent = exponent[k];
      Rescale(lane);
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
          m[r][c].re[k] = lane.m[r][c].real();
          m[r][c].im[k] = lane.m[r][c].imag();
        }
      }
      exponent[k] = lane.exponent;
    }
  }
  for (int k = 0; k < kLanes; ++k) {
    if (bad[k]) {
      out[k] = LossDb(f[k]);
      continue;
    }
    ChainMatrix c;
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 2; ++col)
        c.m[r][col] = {m[r][col].re[k], m[r][col].im[k]};
    c.exponent = exponent[k];
    out[k] = LossFromChain(c);
  }
}

double LadderLossDb(const LadderCircuit& circuit, double frequency_hz) {
  return LossEvaluator(circuit).LossDb(frequency_hz);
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
