#include "filtertf/coupled_network.h"

#include <algorithm>
#include <cmath>

namespace quarnel::coupled {
namespace {

// An arm's immittance (reactance of a coupling, susceptance of a resonator)
// at Ω, its first and second derivatives by Ω, its derivative by the arm's
// parameter, and that derivative's derivative by Ω.
struct ArmValue {
  double v = 0, dv = 0, d2v = 0;
  double dp = 0, dp_dw = 0;
};

ArmValue Coupling(bool top_c, double p, double w) {
  if (top_c) {  // X = −Ŝ/Ω
    return {-p / w, p / (w * w), -2 * p / (w * w * w), -1 / w, 1 / (w * w)};
  }
  return {w * p, p, 0, w, 1};  // X = Ω·L̂
}

ArmValue Resonator(double c, double l, double w) {  // B = Ω·Ĉ − 1/(Ω·L̂)
  return {w * c - 1 / (w * l), c + 1 / (w * w * l), -2 / (w * w * w * l), w, 1};
}

Abcd SeriesMatrix(double x) {
  return {1, x, 0, 1};
}
Abcd ShuntMatrix(double b) {
  return {1, 0, b, 1};
}
Abcd SeriesDerivative(double dx) {
  return {0, dx, 0, 0};
}
Abcd ShuntDerivative(double db) {
  return {0, 0, db, 0};
}

// P·U·S for the unit derivative U of a series arm ([[0, j], [0, 0]]) or a
// shunt arm ([[0, 0], [j, 0]]), written out.
Abcd Sandwich(bool series, const Abcd& p, const Abcd& s) {
  if (series) return {-p.a * s.c, p.a * s.d, -p.c * s.c, -p.c * s.d};
  return {-p.b * s.a, -p.b * s.b, p.d * s.a, -p.d * s.b};
}

ArmValue ArmAt(const Network& net, int i, double w) {
  return (i % 2 == 0) ? Coupling(net.top_c, net.series[static_cast<std::size_t>(i / 2)], w)
                      : Resonator(net.tuning[static_cast<std::size_t>(i / 2)], net.inductance, w);
}

}  // namespace

std::complex<double> Characteristic(const Network& net, double omega) {
  // The products written out: a series arm (1, X, 0, 1) and a shunt arm
  // (1, 0, B, 1) change two entries each.
  const double inv_w = 1 / omega;
  const double inv_wl = inv_w / net.inductance;
  double a = 1, b = 0, c = 0, d = 1;
  const std::size_t n = net.tuning.size();
  for (std::size_t k = 0; k <= n; ++k) {
    const double s = net.series[k];
    const double x = net.top_c ? -s * inv_w : s * omega;
    b += a * x;
    d -= c * x;
    if (k == n) break;
    const double y = omega * net.tuning[k] - inv_wl;
    a -= b * y;
    c += d * y;
  }
  return {(a - d) / 2, (b - c) / 2};
}

double LossDb(const Network& net, double omega) {
  return 10 * std::log10(1 + std::norm(Characteristic(net, omega)));
}

void Sensitivity::Evaluate(const Network& net, double omega, int order, bool parameters,
                           bool mixed) {
  const int arms = net.Arms();
  const auto count = static_cast<std::size_t>(arms);
  const bool first = order >= 1 || mixed;
  m0_.resize(count);
  m1_.resize(count);
  m2_.resize(count);
  dv_dp_.resize(count);
  d2v_dp_dw_.resize(count);
  p0_.resize(count + 1);
  p1_.resize(count + 1);
  p2_.resize(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const bool series = i % 2 == 0;
    const ArmValue v = ArmAt(net, static_cast<int>(i), omega);
    m0_[i] = series ? SeriesMatrix(v.v) : ShuntMatrix(v.v);
    m1_[i] = series ? SeriesDerivative(v.dv) : ShuntDerivative(v.dv);
    m2_[i] = series ? SeriesDerivative(v.d2v) : ShuntDerivative(v.d2v);
    dv_dp_[i] = v.dp;
    d2v_dp_dw_[i] = v.dp_dw;
  }
  const Abcd zero{0, 0, 0, 0};
  p0_[0] = Abcd{};
  p1_[0] = zero;
  p2_[0] = zero;
  for (std::size_t i = 0; i < count; ++i) {
    p0_[i + 1] = p0_[i] * m0_[i];
    if (first) p1_[i + 1] = p1_[i] * m0_[i] + p0_[i] * m1_[i];
    if (order >= 2) p2_[i + 1] = p2_[i] * m0_[i] + 2.0 * (p1_[i] * m1_[i]) + p0_[i] * m2_[i];
  }
  k = CharacteristicOf(p0_[count]);
  dk = first ? CharacteristicOf(p1_[count]) : std::complex<double>();
  d2k = order >= 2 ? CharacteristicOf(p2_[count]) : std::complex<double>();
  if (!parameters) return;

  s0_.resize(count + 1);
  s1_.resize(count + 1);
  s0_[count] = Abcd{};
  s1_[count] = zero;
  for (std::size_t i = count; i-- > 0;) {
    s0_[i] = m0_[i] * s0_[i + 1];
    if (mixed) s1_[i] = m1_[i] * s0_[i + 1] + m0_[i] * s1_[i + 1];
  }
  dk_dp.resize(count);
  d2k_dp_dw.resize(mixed ? count : 0);
  for (std::size_t i = 0; i < count; ++i) {
    const bool series = i % 2 == 0;
    const Abcd g = Sandwich(series, p0_[i], s0_[i + 1]);
    dk_dp[i] = CharacteristicOf(g) * dv_dp_[i];
    if (mixed) {
      const Abcd dg = Sandwich(series, p1_[i], s0_[i + 1]) + Sandwich(series, p0_[i], s1_[i + 1]);
      d2k_dp_dw[i] = CharacteristicOf(dg) * dv_dp_[i] + CharacteristicOf(g) * d2v_dp_dw_[i];
    }
  }
}

bool SolveLinear(std::vector<double>& a, std::vector<double>& b, int n) {
  const auto size = static_cast<std::size_t>(n);
  auto at = [&](std::size_t r, std::size_t c) -> double& { return a[r * size + c]; };
  for (std::size_t r = 0; r < size; ++r) {
    double largest = 0;
    for (std::size_t c = 0; c < size; ++c)
      largest = std::max(largest, std::fabs(at(r, c)));
    if (!(largest > 0) || !std::isfinite(largest)) return false;
    for (std::size_t c = 0; c < size; ++c)
      at(r, c) /= largest;
    b[r] /= largest;
  }
  for (std::size_t col = 0; col < size; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < size; ++r)
      if (std::fabs(at(r, col)) > std::fabs(at(pivot, col))) pivot = r;
    if (!(std::fabs(at(pivot, col)) > 1e-300)) return false;
    if (pivot != col) {
      for (std::size_t c = 0; c < size; ++c)
        std::swap(at(pivot, c), at(col, c));
      std::swap(b[pivot], b[col]);
    }
    for (std::size_t r = col + 1; r < size; ++r) {
      const double f = at(r, col) / at(col, col);
      if (f == 0) continue;
      for (std::size_t c = col; c < size; ++c)
        at(r, c) -= f * at(col, c);
      b[r] -= f * b[col];
    }
  }
  for (std::size_t r = size; r-- > 0;) {
    double s = b[r];
    for (std::size_t c = r + 1; c < size; ++c)
      s -= at(r, c) * b[c];
    b[r] = s / at(r, r);
    if (!std::isfinite(b[r])) return false;
  }
  return true;
}

}  // namespace quarnel::coupled
