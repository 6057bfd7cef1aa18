#include "filtertf/coupled_resonator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/checked_math.h"
#include "common/math_constants.h"
#include "common/number_text.h"
#include "filtertf/approximations.h"
#include "filtertf/coupled_network.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/real_filter.h"
#include "filtertf/synthesis.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

using Complex = std::complex<double>;
using coupled::Abcd;
using coupled::Network;

// d(10·log10(1 + |K|²)) = kLossSlope·Re(conj(K)·dK)/(1 + |K|²).
constexpr double kLossSlope = 20 / std::numbers::ln10;

std::size_t At(int i) {
  return static_cast<std::size_t>(i);
}

double LossOfK(Complex k) {
  return 10 * std::log10(1 + std::norm(k));
}

// ---------------------------------------------------------------------------
// The band: Ω = ω/ω0 and the prototype frequency x = (Ω − 1/Ω)/w.

double MapToOmega(double x, double w) {
  const double h = w * x / 2;
  return h + std::sqrt(h * h + 1);
}

double MapToPrototype(double omega, double w) {
  return (omega - 1 / omega) / w;
}

// ---------------------------------------------------------------------------
// The prototype.

struct Prototype {
  int n = 0;
  std::vector<double> g;     // g0 … g(n+1), MYJ's convention
  std::vector<bool> series;  // element k (1…n) is a series inductor; index k − 1
  double load = 1;           // load over source resistance
};

bool PositiveFinite(double v) {
  return std::isfinite(v) && v > 0;
}

Prototype ReadPrototype(const LadderCircuit& c) {
  if (c.form != FilterForm::LPF) throw std::invalid_argument("the prototype must be a low-pass");
  if (!PositiveFinite(c.source_resistance) || !c.load_resistance ||
      !PositiveFinite(*c.load_resistance)) {
    throw std::invalid_argument("the prototype must have a source and a load resistance (R-R)");
  }
  const int n = static_cast<int>(c.arms.size());
  if (n < 1 || n > kMaxCoupledOrder)
    throw std::invalid_argument("the prototype's order must be 1 to 20");
  Prototype p;
  p.n = n;
  p.g.assign(At(n + 2), 0.0);
  p.g[0] = 1;
  const double rs = c.source_resistance;
  for (int k = 0; k < n; ++k) {
    const Arm& arm = c.arms[At(k)];
    const bool series = arm.placement == ArmPlacement::Series;
    if (series ? arm.kind != ArmKind::Inductor : arm.kind != ArmKind::Capacitor)
      throw std::invalid_argument(
          "the prototype's arms must be series inductors and shunt capacitors");
    if (k > 0 && series == p.series.back())
      throw std::invalid_argument("the prototype's arms must alternate");
    const double v = series ? arm.inductance / rs : arm.capacitance * rs;
    if (!PositiveFinite(v)) throw std::invalid_argument("the prototype's values must be positive");
    p.series.push_back(series);
    p.g[At(k + 1)] = v;
  }
  p.load = *c.load_resistance / rs;
  p.g[At(n + 1)] = p.series.back() ? 1 / p.load : p.load;
  return p;
}

// S11/S21 of the prototype between its terminations at x rad/s.
Complex PrototypeK(const Prototype& p, double x) {
  Abcd m;
  for (int k = 0; k < p.n; ++k) {
    const double v = x * p.g[At(k + 1)];
    m = m * (p.series[At(k)] ? Abcd{1, v, 0, 1} : Abcd{1, 0, v, 1});
  }
  const double r = p.load;
  const double s = 2 * std::sqrt(r);
  return {(m.a * r - m.d) / s, (m.b - m.c * r) / s};
}

// The least value of f on [lo, hi]: a scan of `points` points, then golden
// sections between the neighbours of the best.
template <typename F>
std::pair<double, double> Minimize(const F& f, double lo, double hi, int points) {
  double best_x = lo;
  double best = std::numeric_limits<double>::infinity();
  const double step = (hi - lo) / (points - 1);
  for (int i = 0; i < points; ++i) {
    const double x = lo + step * i;
    const double v = f(x);
    if (v < best) {
      best = v;
      best_x = x;
    }
  }
  double a = std::max(lo, best_x - step);
  double b = std::min(hi, best_x + step);
  constexpr double kGolden = 0.6180339887498949;
  double x1 = b - kGolden * (b - a);
  double x2 = a + kGolden * (b - a);
  double f1 = f(x1);
  double f2 = f(x2);
  for (int it = 0; it < 80 && b - a > 1e-13 * (hi - lo); ++it) {
    if (f1 < f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - kGolden * (b - a);
      f1 = f(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + kGolden * (b - a);
      f2 = f(x2);
    }
  }
  for (const auto& [x, v] : {std::pair{x1, f1}, std::pair{x2, f2}}) {
    if (v < best) {
      best = v;
      best_x = x;
    }
  }
  return {best_x, best};
}

// The scans of the passband run over θ with x = cos θ, which spaces the
// ripples of equal ripple evenly.
int ScanPoints(int n) {
  return 16 * n + 33;
}

// ---------------------------------------------------------------------------
// What the correction aims at.

struct Problem {
  Prototype proto;
  bool top_c = true;
  PassbandShape shape = PassbandShape::Monotonic;
  double ap = 0;
  double proto_min_loss = 0;  // the prototype's passband maximum, as a loss
  double edge_k = 0;          // |K| at the edges: loss ap above proto_min_loss
  bool symmetric = false;
  Complex rotation{1, 0};  // makes the prototype's K real and positive at x = 1
};

// The inverter design reads the same from both ends when gk·gk+1 does.
bool SymmetricInverters(const Prototype& p) {
  for (int k = 0; k <= p.n; ++k) {
    const double a = p.g[At(k)] * p.g[At(k + 1)];
    const double b = p.g[At(p.n - k)] * p.g[At(p.n + 1 - k)];
    if (std::fabs(a - b) > 1e-9 * std::max(a, b)) return false;
  }
  return true;
}

std::vector<double> ChebyshevNodes(int n) {
  std::vector<double> x(At(n + 1));
  for (int i = 0; i <= n; ++i)
    x[At(i)] = std::cos(i * kPi / n);
  if (n % 2 == 0) x[At(n / 2)] = 0;
  x.front() = 1;
  x.back() = -1;
  return x;
}

Problem MakeProblem(const CoupledResonatorRequest& request) {
  Problem pb;
  pb.proto = ReadPrototype(request.prototype);
  pb.top_c = request.topology == CouplingTopology::TopC;
  pb.shape = request.shape;
  pb.ap = request.ap;
  const Prototype& p = pb.proto;
  const auto loss = [&](double x) { return LossOfK(PrototypeK(p, x)); };
  pb.proto_min_loss = Minimize(loss, 0.0, 1.0, 16 * p.n + 33).second;
  const double edge = loss(1.0) - pb.proto_min_loss;
  if (std::fabs(edge - request.ap) > 1e-4) {
    throw std::invalid_argument(
        "the prototype's loss at its passband edge is not Ap above its passband maximum");
  }
  pb.edge_k = std::sqrt(std::expm1((request.ap + pb.proto_min_loss) * std::numbers::ln10 / 10));
  if (pb.shape == PassbandShape::EqualRipple) {
    // Equal ripple: |K| is the edge's at every extremum cos(iπ/n).
    const double k1 = std::abs(PrototypeK(p, 1.0));
    for (double x : ChebyshevNodes(p.n)) {
      if (std::fabs(std::abs(PrototypeK(p, x)) - k1) > 1e-6 * k1)
        throw std::invalid_argument("the prototype is not equal-ripple");
    }
  }
  pb.symmetric = SymmetricInverters(p);
  if (pb.symmetric) {
    const Complex k1 = PrototypeK(p, 1.0);
    pb.rotation = std::conj(k1) / std::abs(k1);
    // The characteristic function of a prototype that reads the same from
    // both ends after the inverters is real up to that constant.
    for (double x : ChebyshevNodes(p.n)) {
      const Complex k = PrototypeK(p, x) * pb.rotation;
      if (std::fabs(k.imag()) > 1e-9 * (std::abs(k) + pb.edge_k)) pb.symmetric = false;
    }
  }
  return pb;
}

// The prototype's characteristic function at x, real (symmetric designs),
// scaled to edge_k at the edges.
double PrototypeReal(const Problem& pb, double x) {
  const double k1 = std::abs(PrototypeK(pb.proto, 1.0));
  return (PrototypeK(pb.proto, x) * pb.rotation).real() * (pb.edge_k / k1);
}

// ---------------------------------------------------------------------------
// The inverter designs at bandwidth w for resonator inductance L̂.

int Order(const Problem& pb) {
  return pb.proto.n;
}

// g products of the couplings: coupling k joins resonators k − 1 and k.
double CouplingG(const Problem& pb, int k) {
  return pb.proto.g[At(k)] * pb.proto.g[At(k + 1)];
}

bool IsEnd(const Problem& pb, int k) {
  return k == 0 || k == Order(pb);
}

// The textbook design: slope parameter b per resonator, inverters at ω0.
std::optional<Network> TextbookDesign(const Problem& pb, double w, double lhat) {
  const int n = Order(pb);
  Network net;
  net.top_c = pb.top_c;
  net.inductance = lhat;
  net.series.assign(At(n + 1), 0.0);
  net.tuning.assign(At(n), 0.0);
  std::vector<double> b(At(n), 1 / lhat);
  std::vector<double> absorbed(At(n + 1), 0.0);
  // Top-C: b = 1/L̂ (the resonator with its absorbed capacitors); top-L: the
  // coupling inductors lower the resonator's effective inductance, so b
  // depends on the couplings — a fixed point.
  for (int iteration = 0; iteration < 200; ++iteration) {
    for (int k = 0; k <= n; ++k) {
      if (IsEnd(pb, k)) {
        const double bk = b[At(k == 0 ? 0 : n - 1)];
        const double u = std::sqrt(bk * w / CouplingG(pb, k));
        if (!(u < 1)) return std::nullopt;
        const double root = std::sqrt(1 - u * u);
        net.series[At(k)] = root / u;  // Ŝ (top-C) or L̂ (top-L)
        absorbed[At(k)] = u * root;
      } else {
        const double j = w * std::sqrt(b[At(k - 1)] * b[At(k)] / CouplingG(pb, k));
        net.series[At(k)] = 1 / j;
        absorbed[At(k)] = j;
      }
    }
    if (pb.top_c) break;
    double change = 0;
    for (int j = 0; j < n; ++j) {
      const double next = 1 / lhat + absorbed[At(j)] + absorbed[At(j + 1)];
      change = std::max(change, std::fabs(next - b[At(j)]) / next);
      b[At(j)] = next;
    }
    if (change < 1e-15) break;
    if (!std::isfinite(change)) return std::nullopt;
  }
  for (int j = 0; j < n; ++j) {
    net.tuning[At(j)] = pb.top_c ? b[At(j)] - absorbed[At(j)] - absorbed[At(j + 1)] : b[At(j)];
  }
  return net;
}

// The start of the correction: the inverter design with the couplings'
// dispersion in the frequency map. For top-C the nodal equations divided by
// Ω have constant couplings and resonators in 1 − Ωr²/Ω²; for top-L,
// multiplied by Ω, constant couplings and resonators in Ω² − Ωr². The band
// edges fix Ωr and the width of that variable.
std::optional<Network> StartDesign(const Problem& pb, double w, double lhat) {
  const int n = Order(pb);
  const double o1 = MapToOmega(-1, w);
  const double o2 = MapToOmega(1, w);
  Network net;
  net.top_c = pb.top_c;
  net.inductance = lhat;
  net.series.assign(At(n + 1), 0.0);
  net.tuning.assign(At(n), 0.0);
  std::vector<double> absorbed(At(n + 1), 0.0);
  if (pb.top_c) {
    const double r2 = 2 / (1 / (o1 * o1) + 1 / (o2 * o2));
    const double width = 1 - r2 / (o2 * o2);
    const double r = std::sqrt(r2);
    const double total = 1 / (r2 * lhat);
    for (int k = 0; k <= n; ++k) {
      if (IsEnd(pb, k)) {
        const double q = total * width / CouplingG(pb, k) * r;
        if (!(q < 1)) return std::nullopt;
        const double v2 = q / (1 - q);
        const double c = std::sqrt(v2) / r;
        net.series[At(k)] = 1 / c;
        absorbed[At(k)] = c / (1 + v2);
      } else {
        const double c = width * total / std::sqrt(CouplingG(pb, k));
        net.series[At(k)] = 1 / c;
        absorbed[At(k)] = c;
      }
    }
    for (int j = 0; j < n; ++j)
      net.tuning[At(j)] = total - absorbed[At(j)] - absorbed[At(j + 1)];
    return net;
  }
  const double r2 = (o1 * o1 + o2 * o2) / 2;
  const double width = (o2 * o2 - o1 * o1) / 2;
  const double r = std::sqrt(r2);
  std::vector<double>& c = net.tuning;
  std::fill(c.begin(), c.end(), 1 / (lhat * r2));
  for (int iteration = 0; iteration < 500; ++iteration) {
    for (int k = 0; k <= n; ++k) {
      if (IsEnd(pb, k)) {
        const double ck = c[At(k == 0 ? 0 : n - 1)];
        const double g = ck * width / CouplingG(pb, k);
        const double x2 = r / g - 1;
        if (!(x2 > 0)) return std::nullopt;
        const double x = std::sqrt(x2);
        net.series[At(k)] = x / r;
        absorbed[At(k)] = r * x / (1 + x2);
      } else {
        const double j = width * std::sqrt(c[At(k - 1)] * c[At(k)] / CouplingG(pb, k));
        net.series[At(k)] = 1 / j;
        absorbed[At(k)] = j;
      }
    }
    double change = 0;
    for (int j = 0; j < n; ++j) {
      const double next = (1 / lhat + absorbed[At(j)] + absorbed[At(j + 1)]) / r2;
      change = std::max(change, std::fabs(next - c[At(j)]) / next);
      c[At(j)] = next;
    }
    if (!std::isfinite(change)) return std::nullopt;
    if (change < 1e-15) return net;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Passband measures of a network.

double LossAtAngle(const Network& net, double w, double theta) {
  return coupled::LossDb(net, MapToOmega(std::cos(theta), w));
}

double PassbandMinLoss(const Network& net, double w) {
  const auto f = [&](double theta) { return LossAtAngle(net, w, theta); };
  return Minimize(f, 0.0, kPi, ScanPoints(net.Order())).second;
}

double PassbandMaxLoss(const Network& net, double w) {
  const auto f = [&](double theta) { return -LossAtAngle(net, w, theta); };
  return -Minimize(f, 0.0, kPi, ScanPoints(net.Order())).second;
}

EdgeErrors EdgeErrorsOf(const Network& net, double w, double ap) {
  const double least = PassbandMinLoss(net, w);
  return {coupled::LossDb(net, MapToOmega(-1, w)) - least - ap,
          coupled::LossDb(net, MapToOmega(1, w)) - least - ap};
}

bool AllFinite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// ---------------------------------------------------------------------------
// Newton's method with a backtracking line search on the 2-norm of the
// residual. `eval(q, r, jacobian)` fills r (and the row-major Jacobian when
// asked) and returns false where q is outside the residual's domain.

template <typename Eval>
bool Newton(const Eval& eval, std::vector<double>& q, double tolerance, int max_iterations,
            int& iterations) {
  const int m = static_cast<int>(q.size());
  std::vector<double> r(At(m));
  std::vector<double> jac(At(m * m));
  std::vector<double> trial_r(At(m));
  std::vector<double> trial(At(m));
  auto norm2 = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
      s += x * x;
    return s;
  };
  auto max_abs = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
      s = std::max(s, std::fabs(x));
    return s;
  };
  if (!eval(q, r, &jac)) return false;
  for (int it = 0;; ++it) {
    if (!AllFinite(r)) return false;
    const double size = max_abs(r);
    if (size <= tolerance) return true;
    if (it >= max_iterations) return false;
    std::vector<double> step = r;
    for (double& s : step)
      s = -s;
    if (!coupled::SolveLinear(jac, step, m)) return false;
    const double base = norm2(r);
    bool accepted = false;
    double t = 1;
    for (int halving = 0; halving < 12 && !accepted; ++halving, t /= 2) {
      for (std::size_t i = 0; i < At(m); ++i)
        trial[i] = q[i] + t * step[i];
      accepted = eval(trial, trial_r, nullptr) && AllFinite(trial_r) && norm2(trial_r) < base;
    }
    ++iterations;
    if (!accepted) {
      // Rounding can stop the descent a little above the tolerance.
      return size <= 1000 * tolerance;
    }
    q = trial;
    if (!eval(q, r, &jac)) return false;
  }
}

// ---------------------------------------------------------------------------
// The correction of a design that reads the same from both ends.

struct Solution {
  Network net;
  std::vector<double> valleys_x;  // equal ripple: the valleys' prototype frequencies
};

class SymmetricCorrection {
 public:
  SymmetricCorrection(const Problem& pb, double w, double lhat)
      : pb_(pb),
        w_(w),
        n_(Order(pb)),
        halves_series_(n_ / 2 + 1),
        lhat_(lhat),
        nodes_(ChebyshevNodes(n_)) {
    for (double x : nodes_) {
      omega_.push_back(MapToOmega(x, w));
      target_.push_back(PrototypeReal(pb, x));
    }
  }

  // Adds the Newton iterations it makes to `iterations`, converged or not.
  std::optional<Solution> Solve(const Network& start, const std::vector<double>* valleys_x,
                                int& iterations) {
    Solution s;
    s.net = start;
    std::vector<double> q = Pack(start);
    const double tolerance = 1e-12 * (1 + pb_.edge_k);
    // The sign that relates the ladder's k to the prototype's, where both
    // are large: outside the band, at twice the edge frequency of the
    // prototype on either side.
    const double upper = coupled::Characteristic(start, MapToOmega(2, w_)).imag();
    const double lower = coupled::Characteristic(start, MapToOmega(-2, w_)).imag();
    sign_ = upper * PrototypeReal(pb_, 2) >= 0 ? 1.0 : -1.0;
    if (lower * PrototypeReal(pb_, -2) * sign_ <= 0) return std::nullopt;

    const bool ripple = pb_.shape == PassbandShape::EqualRipple && n_ > 1;
    if (!ripple || valleys_x == nullptr) {
      const auto eval = [&](const std::vector<double>& v, std::vector<double>& r,
                            std::vector<double>* jac) { return Interpolation(v, r, jac); };
      if (!Newton(eval, q, tolerance, 16, iterations)) return std::nullopt;
    }
    if (ripple) {
      std::vector<double> valleys;
      if (valleys_x != nullptr) {
        for (double x : *valleys_x)
          valleys.push_back(MapToOmega(x, w_));
      } else {
        valleys.assign(omega_.begin() + 1, omega_.end() - 1);
        RefineValleys(Unpack(q), valleys);
      }
      q.insert(q.end(), valleys.begin(), valleys.end());
      const auto eval = [&](const std::vector<double>& v, std::vector<double>& r,
                            std::vector<double>* jac) { return Ripple(v, r, jac); };
      if (!Newton(eval, q, tolerance, 16, iterations)) return std::nullopt;
      for (std::size_t i = At(n_ + 1); i < q.size(); ++i)
        s.valleys_x.push_back(MapToPrototype(q[i], w_));
      q.resize(At(n_ + 1));
    }
    s.net = Unpack(q);
    if (!Valid(s)) return std::nullopt;
    return s;
  }

 private:
  int Parameters() const { return n_ + 1; }
  int ParameterOfArm(int arm) const {
    if (arm % 2 == 0) return std::min(arm / 2, n_ - arm / 2);
    const int j = arm / 2;
    return halves_series_ + std::min(j, n_ - 1 - j);
  }

  std::vector<double> Pack(const Network& net) const {
    std::vector<double> q(At(Parameters()));
    for (int arm = 0; arm < 2 * n_ + 1; ++arm)
      q[At(ParameterOfArm(arm))] = arm % 2 == 0 ? net.series[At(arm / 2)] : net.tuning[At(arm / 2)];
    return q;
  }

  Network Unpack(const std::vector<double>& q) const {
    Network net;
    net.top_c = pb_.top_c;
    net.inductance = lhat_;
    net.series.resize(At(n_ + 1));
    net.tuning.resize(At(n_));
    for (int arm = 0; arm < 2 * n_ + 1; ++arm) {
      const double v = q[At(ParameterOfArm(arm))];
      (arm % 2 == 0 ? net.series[At(arm / 2)] : net.tuning[At(arm / 2)]) = v;
    }
    return net;
  }

  // Adds ∂k/∂(parameter) (or of k' with `mixed`) of every arm into row `row`.
  void AddRow(std::vector<double>& jac, int row, int columns, double scale, bool mixed) const {
    const auto& d = mixed ? sens_.d2k_dp_dw : sens_.dk_dp;
    for (int arm = 0; arm < 2 * n_ + 1; ++arm)
      jac[At(row * columns + ParameterOfArm(arm))] += scale * d[At(arm)].imag();
  }

  // k at the n + 1 nodes equals the prototype's.
  bool Interpolation(const std::vector<double>& q, std::vector<double>& r,
                     std::vector<double>* jac) {
    const Network net = Unpack(q);
    const int m = Parameters();
    if (jac) std::fill(jac->begin(), jac->end(), 0.0);
    for (int i = 0; i <= n_; ++i) {
      sens_.Evaluate(net, omega_[At(i)], 0, jac != nullptr, false);
      r[At(i)] = sens_.k.imag() - sign_ * target_[At(i)];
      if (jac) AddRow(*jac, i, m, 1.0, false);
    }
    return true;
  }

  // Loss Ap at both edges and at the n − 1 valleys, where dk/dΩ = 0; the
  // valleys' frequencies are unknowns after the parameters.
  bool Ripple(const std::vector<double>& q, std::vector<double>& r, std::vector<double>* jac) {
    const std::vector<double> params(q.begin(), q.begin() + Parameters());
    const Network net = Unpack(params);
    const int m = static_cast<int>(q.size());
    const double scale = w_ / n_;  // makes dk/dΩ comparable with k
    // The valleys in order inside the band.
    double above = omega_.front();
    for (int i = 1; i < n_; ++i) {
      const double v = q[At(Parameters() + i - 1)];
      if (!(v < above) || !(v > omega_.back())) return false;
      above = v;
    }
    if (jac) std::fill(jac->begin(), jac->end(), 0.0);
    const double eps = pb_.edge_k;
    // Edges.
    int row = 0;
    for (int e : {0, n_}) {
      sens_.Evaluate(net, omega_[At(e)], 0, jac != nullptr, false);
      const double s = sign_ * (target_[At(e)] >= 0 ? 1 : -1);
      r[At(row)] = s * sens_.k.imag() - eps;
      if (jac) AddRow(*jac, row, m, s, false);
      ++row;
    }
    for (int i = 1; i < n_; ++i) {
      const int col = Parameters() + i - 1;
      const double v = q[At(col)];
      sens_.Evaluate(net, v, jac ? 2 : 1, jac != nullptr, jac != nullptr);
      const double s = sign_ * (target_[At(i)] >= 0 ? 1 : -1);
      r[At(row)] = s * sens_.k.imag() - eps;
      r[At(row + 1)] = scale * sens_.dk.imag();
      if (jac) {
        AddRow(*jac, row, m, s, false);
        (*jac)[At(row * m + col)] = s * sens_.dk.imag();
        AddRow(*jac, row + 1, m, scale, true);
        (*jac)[At((row + 1) * m + col)] = scale * sens_.d2k.imag();
      }
      row += 2;
    }
    return true;
  }

  // Moves each valley to the extremum of k near it (a few Newton steps on
  // dk/dΩ, each kept within its neighbours).
  void RefineValleys(const Network& net, std::vector<double>& valleys) {
    for (std::size_t i = 0; i < valleys.size(); ++i) {
      const double hi = i == 0 ? omega_.front() : valleys[i - 1];
      const double lo = i + 1 == valleys.size() ? omega_.back() : valleys[i + 1];
      double v = valleys[i];
      for (int it = 0; it < 8; ++it) {
        sens_.Evaluate(net, v, 2, false, false);
        const double d1 = sens_.dk.imag();
        const double d2 = sens_.d2k.imag();
        if (d2 == 0 || !std::isfinite(d1) || !std::isfinite(d2)) break;
        double next = v - d1 / d2;
        next = std::clamp(next, (v + lo) / 2, (v + hi) / 2);
        if (std::fabs(next - v) < 1e-15 * v) break;
        v = next;
      }
      valleys[i] = v;
    }
  }

  // The ripple alternates (n reflection zeros between the edges), the
  // loss rises outward at both edges and nowhere in the passband exceeds
  // the edges'.
  bool Valid(const Solution& s) {
    const Network& net = s.net;
    if (!AllFinite(net.series) || !AllFinite(net.tuning)) return false;
    const double k_hi = coupled::Characteristic(net, omega_.front()).imag();
    const double k_lo = coupled::Characteristic(net, omega_.back()).imag();
    sens_.Evaluate(net, omega_.front(), 1, false, false);
    if (!(k_hi * sens_.dk.imag() > 0)) return false;
    sens_.Evaluate(net, omega_.back(), 1, false, false);
    if (!(k_lo * sens_.dk.imag() < 0)) return false;
    if (!s.valleys_x.empty()) {
      double previous = k_hi;
      for (double x : s.valleys_x) {
        sens_.Evaluate(net, MapToOmega(x, w_), 2, false, false);
        if (!(previous * sens_.k.imag() < 0) || !(sens_.k.imag() * sens_.d2k.imag() < 0))
          return false;
        previous = sens_.k.imag();
      }
      if (!(previous * k_lo < 0)) return false;
    }
    const double edge = LossOfK(Complex(0, pb_.edge_k));
    return PassbandMaxLoss(net, w_) <= edge + 1e-6;
  }

  const Problem& pb_;
  double w_;
  int n_;
  int halves_series_;
  double lhat_;
  double sign_ = 1;
  std::vector<double> nodes_;
  std::vector<double> omega_;
  std::vector<double> target_;
  coupled::Sensitivity sens_;
};

// ---------------------------------------------------------------------------
// The correction of any other design: a least-squares fit of the
// prototype's loss in the passband with both edges held exactly Ap below
// the passband maximum.

class FittedCorrection {
 public:
  FittedCorrection(const Problem& pb, double w, double lhat)
      : pb_(pb), w_(w), n_(Order(pb)), lhat_(lhat) {
    const int points = 3 * n_ + 3;
    for (int i = 1; i <= points; ++i) {
      const double x = std::cos((i - 0.5) * kPi / points);
      omega_.push_back(MapToOmega(x, w));
      target_.push_back(LossOfK(PrototypeK(pb.proto, x)));
    }
  }

  std::optional<Solution> Solve(const Network& start, int& iterations) {
    Solution s;
    const int m = 2 * n_ + 1;
    std::vector<double> q = Pack(start);
    // Work in units of the start values.
    std::vector<double> unit(At(m));
    for (int i = 0; i < m; ++i)
      unit[At(i)] = std::max(std::fabs(q[At(i)]), 1e-12);
    const int rows = static_cast<int>(omega_.size()) + 2;
    std::vector<double> r(At(rows));
    std::vector<double> jac(At(rows * m));
    auto objective = [&](const std::vector<double>& v) {
      double f = 0;
      for (double x : v)
        f += x * x;
      return f;
    };
    if (!Residual(q, r, &jac, unit)) return std::nullopt;
    double f = objective(r);
    double lambda = -1;
    double nu = 2;
    for (int it = 0; it < 100; ++it) {
      // Normal equations JᵀJ·δ = −Jᵀr, damped.
      std::vector<double> a(At(m * m), 0.0);
      std::vector<double> g(At(m), 0.0);
      for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < m; ++i) {
          const double ji = jac[At(row * m + i)];
          g[At(i)] += ji * r[At(row)];
          for (int j = 0; j < m; ++j)
            a[At(i * m + j)] += ji * jac[At(row * m + j)];
        }
      }
      double gmax = 0;
      double dmax = 0;
      for (int i = 0; i < m; ++i) {
        gmax = std::max(gmax, std::fabs(g[At(i)]));
        dmax = std::max(dmax, a[At(i * m + i)]);
      }
      if (lambda < 0) lambda = 1e-6 * dmax;
      if (gmax <= 1e-15 * (1 + f)) break;
      std::vector<double> damped = a;
      for (int i = 0; i < m; ++i)
        damped[At(i * m + i)] += lambda * std::max(a[At(i * m + i)], 1e-12 * dmax);
      std::vector<double> step = g;
      for (double& x : step)
        x = -x;
      if (!coupled::SolveLinear(damped, step, m)) return std::nullopt;
      std::vector<double> trial = q;
      double step_size = 0;
      for (int i = 0; i < m; ++i) {
        trial[At(i)] += step[At(i)] * unit[At(i)];
        step_size = std::max(step_size, std::fabs(step[At(i)]));
      }
      std::vector<double> trial_r(At(rows));
      ++iterations;
      double predicted = 0;
      for (int i = 0; i < m; ++i)
        predicted -= step[At(i)] * (2 * g[At(i)]);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
          predicted -= step[At(i)] * a[At(i * m + j)] * step[At(j)];
      if (Residual(trial, trial_r, nullptr, unit) && AllFinite(trial_r) && objective(trial_r) < f) {
        const double actual = f - objective(trial_r);
        const double rho = predicted > 0 ? actual / predicted : 0;
        q = trial;
        if (!Residual(q, r, &jac, unit)) return std::nullopt;
        const double previous = f;
        f = objective(r);
        lambda *= std::max(1.0 / 3, 1 - std::pow(2 * rho - 1, 3));
        nu = 2;
        if (previous - f <= 1e-13 * previous || step_size < 1e-13) break;
      } else {
        lambda *= nu;
        nu *= 2;
        if (!std::isfinite(lambda) || lambda > 1e20 * (1 + dmax)) break;
      }
    }
    // Hold the edges exactly: minimal-norm Newton steps on the two
    // constraints.
    for (int it = 0;; ++it) {
      std::vector<double> c(2);
      std::vector<double> cj(At(2 * m));
      if (!Constraints(q, c, &cj, unit)) return std::nullopt;
      if (std::max(std::fabs(c[0]), std::fabs(c[1])) <= 1e-11) break;
      if (it >= 8) return std::nullopt;
      std::vector<double> gram = {0, 0, 0, 0};
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          for (int k = 0; k < m; ++k)
            gram[At(2 * i + j)] += cj[At(i * m + k)] * cj[At(j * m + k)];
      std::vector<double> y = {-c[0], -c[1]};
      if (!coupled::SolveLinear(gram, y, 2)) return std::nullopt;
      for (int k = 0; k < m; ++k)
        q[At(k)] += (cj[At(k)] * y[0] + cj[At(m + k)] * y[1]) * unit[At(k)];
      ++iterations;
    }
    s.net = Unpack(q);
    if (!AllFinite(s.net.series) || !AllFinite(s.net.tuning)) return std::nullopt;
    const double least = PassbandMinLoss(s.net, w_);
    if (PassbandMaxLoss(s.net, w_) > least + pb_.ap + 1e-6) return std::nullopt;
    return s;
  }

 private:
  static constexpr double kEdgeWeight = 1e3;

  std::vector<double> Pack(const Network& net) const {
    std::vector<double> q;
    for (int arm = 0; arm < 2 * n_ + 1; ++arm)
      q.push_back(arm % 2 == 0 ? net.series[At(arm / 2)] : net.tuning[At(arm / 2)]);
    return q;
  }
  Network Unpack(const std::vector<double>& q) const {
    Network net;
    net.top_c = pb_.top_c;
    net.inductance = lhat_;
    for (int arm = 0; arm < 2 * n_ + 1; ++arm)
      (arm % 2 == 0 ? net.series : net.tuning).push_back(q[At(arm)]);
    return net;
  }

  // dLoss/dp at the last evaluation, in the scaled unknowns, into `row`.
  void LossGradient(std::vector<double>& jac, int row, int m, double scale,
                    const std::vector<double>& unit) const {
    const double f = kLossSlope / (1 + std::norm(sens_.k));
    for (int i = 0; i < m; ++i) {
      const double d = f * (std::conj(sens_.k) * sens_.dk_dp[At(i)]).real();
      jac[At(row * m + i)] += scale * d * unit[At(i)];
    }
  }

  // The passband maximum: where the loss is least.
  double LeastLossOmega(const Network& net) const {
    const auto f = [&](double theta) { return LossAtAngle(net, w_, theta); };
    return MapToOmega(std::cos(Minimize(f, 0.0, kPi, ScanPoints(n_)).first), w_);
  }

  bool Constraints(const std::vector<double>& q, std::vector<double>& c, std::vector<double>* jac,
                   const std::vector<double>& unit) {
    const Network net = Unpack(q);
    const int m = 2 * n_ + 1;
    if (jac) std::fill(jac->begin(), jac->end(), 0.0);
    const double least_omega = LeastLossOmega(net);
    sens_.Evaluate(net, least_omega, 0, jac != nullptr, false);
    const double least = LossOfK(sens_.k);
    std::vector<double> least_gradient(At(m), 0.0);
    if (jac) LossGradient(least_gradient, 0, m, 1.0, unit);
    int row = 0;
    for (double x : {-1.0, 1.0}) {
      sens_.Evaluate(net, MapToOmega(x, w_), 0, jac != nullptr, false);
      c[At(row)] = LossOfK(sens_.k) - least - pb_.ap;
      if (jac) {
        LossGradient(*jac, row, m, 1.0, unit);
        for (int i = 0; i < m; ++i)
          (*jac)[At(row * m + i)] -= least_gradient[At(i)];
      }
      ++row;
    }
    return AllFinite(c);
  }

  bool Residual(const std::vector<double>& q, std::vector<double>& r, std::vector<double>* jac,
                const std::vector<double>& unit) {
    const Network net = Unpack(q);
    const int m = 2 * n_ + 1;
    if (jac) std::fill(jac->begin(), jac->end(), 0.0);
    int row = 0;
    for (std::size_t i = 0; i < omega_.size(); ++i, ++row) {
      sens_.Evaluate(net, omega_[i], 0, jac != nullptr, false);
      r[At(row)] = LossOfK(sens_.k) - target_[i];
      if (jac) LossGradient(*jac, row, m, 1.0, unit);
    }
    std::vector<double> c(2);
    std::vector<double> cj(jac ? At(2 * m) : 0);
    if (!Constraints(q, c, jac ? &cj : nullptr, unit)) return false;
    for (int i = 0; i < 2; ++i, ++row) {
      r[At(row)] = kEdgeWeight * c[At(i)];
      if (jac)
        for (int k = 0; k < m; ++k)
          (*jac)[At(row * m + k)] = kEdgeWeight * cj[At(i * m + k)];
    }
    return true;
  }

  const Problem& pb_;
  double w_;
  int n_;
  double lhat_;
  std::vector<double> omega_;
  std::vector<double> target_;
  coupled::Sensitivity sens_;
};

// ---------------------------------------------------------------------------
// The correction at one bandwidth, and the continuation that reaches a wide
// band from a narrow one when the direct correction does not converge.

std::optional<Solution> CorrectAt(const Problem& pb, double w, double lhat, const Network& start,
                                  const std::vector<double>* valleys_x, int& iterations) {
  if (pb.symmetric) {
    SymmetricCorrection correction(pb, w, lhat);
    return correction.Solve(start, valleys_x, iterations);
  }
  FittedCorrection correction(pb, w, lhat);
  return correction.Solve(start, iterations);
}

enum class Failure : std::uint8_t {
  None,
  EndCoupling,
  NegativeEndTuning,
  NegativeTuning,
  NotConverged
};

struct Attempt {
  std::optional<Solution> solution;
  Failure failure = Failure::None;
  int iterations = 0;  // every Newton (or Levenberg-Marquardt) step made
  int continuation_steps = 0;
  bool corrected = false;  // the correction converged (its values may still be negative)
};

// The start at w with the corrections found at w_from carried over as
// ratios.
std::optional<Network> Predict(const Problem& pb, double w, double lhat, double w_from,
                               const Network& solved) {
  const std::optional<Network> base_from = StartDesign(pb, w_from, lhat);
  std::optional<Network> base = StartDesign(pb, w, lhat);
  if (!base_from || !base) return std::nullopt;
  for (std::size_t i = 0; i < base->series.size(); ++i)
    base->series[i] *= solved.series[i] / base_from->series[i];
  for (std::size_t i = 0; i < base->tuning.size(); ++i)
    base->tuning[i] *= solved.tuning[i] / base_from->tuning[i];
  return base;
}

Attempt CorrectWithContinuation(const Problem& pb, double w, double lhat) {
  Attempt attempt;
  const std::optional<Network> start = StartDesign(pb, w, lhat);
  if (!start) {
    attempt.failure = Failure::EndCoupling;
    return attempt;
  }
  attempt.solution = CorrectAt(pb, w, lhat, *start, nullptr, attempt.iterations);
  if (attempt.solution) return attempt;

  // A narrower band that converges directly, then wider steps.
  double w_done = w;
  std::optional<Solution> done;
  for (int halving = 0; halving < 12 && !done; ++halving) {
    w_done /= 2;
    const std::optional<Network> s = StartDesign(pb, w_done, lhat);
    if (s) done = CorrectAt(pb, w_done, lhat, *s, nullptr, attempt.iterations);
    ++attempt.continuation_steps;
  }
  if (!done) {
    attempt.failure = Failure::NotConverged;
    return attempt;
  }
  double step = w_done;
  while (w_done < w) {
    const double w_next = std::min(w, w_done + step);
    std::optional<Solution> next;
    if (const std::optional<Network> predicted = Predict(pb, w_next, lhat, w_done, done->net)) {
      next = CorrectAt(pb, w_next, lhat, *predicted,
                       done->valleys_x.empty() ? nullptr : &done->valleys_x, attempt.iterations);
    }
    ++attempt.continuation_steps;
    if (next) {
      done = std::move(next);
      w_done = w_next;
      step *= 2;
    } else {
      step /= 4;
      if (step < 1e-4 * w || attempt.continuation_steps > 200) {
        attempt.failure = Failure::NotConverged;
        return attempt;
      }
    }
  }
  attempt.solution = std::move(done);
  return attempt;
}

// A start at L̂ from a design at a nearby inductance: the resonators'
// admittance level and the interior couplings scale as 1/L̂, the end
// couplings stay.
Network Rescaled(const Network& near, double lhat) {
  Network net = near;
  const double f = near.inductance / lhat;
  net.inductance = lhat;
  for (double& c : net.tuning)
    c *= f;
  for (std::size_t k = 1; k + 1 < net.series.size(); ++k)
    net.series[k] /= f;
  return net;
}

// The design at one inductance, judged: every value positive. With `near`
// (a design at another inductance) the correction starts from it, and
// without `fallback` goes no further when that fails.
Attempt DesignAt(const Problem& pb, double w, double lhat, const Network* near = nullptr,
                 bool fallback = true) {
  Attempt attempt;
  if (near) {
    const Network start = Rescaled(*near, lhat);
    attempt.solution = CorrectAt(pb, w, lhat, start, nullptr, attempt.iterations);
    if (!attempt.solution && !fallback) {
      attempt.failure = Failure::NotConverged;
      return attempt;
    }
  }
  if (!attempt.solution) {
    const int spent = attempt.iterations;
    attempt = CorrectWithContinuation(pb, w, lhat);
    attempt.iterations += spent;
  }
  if (!attempt.solution) return attempt;
  attempt.corrected = true;
  const Network& net = attempt.solution->net;
  const int n = Order(pb);
  for (int k = 0; k <= n; ++k) {
    if (net.series[At(k)] > 0) continue;
    attempt.failure = IsEnd(pb, k) ? Failure::EndCoupling : Failure::NotConverged;
  }
  if (attempt.failure == Failure::None) {
    for (int j = 0; j < n; ++j) {
      if (net.tuning[At(j)] > 0) continue;
      const bool end = j == 0 || j == n - 1;
      if (attempt.failure != Failure::NegativeEndTuning)
        attempt.failure = end ? Failure::NegativeEndTuning : Failure::NegativeTuning;
    }
  }
  if (attempt.failure != Failure::None) attempt.solution.reset();
  return attempt;
}

// Whether L̂ gives a design; its network into `found`. `converged` is set
// when the correction converged (whatever the signs of the values).
bool Works(const Problem& pb, double w, double lhat, bool* converged = nullptr,
           Network* found = nullptr, const Network* near = nullptr) {
  const Attempt attempt = DesignAt(pb, w, lhat, near);
  if (converged && attempt.corrected) *converged = true;
  if (found && attempt.solution) *found = attempt.solution->net;
  return attempt.failure == Failure::None;
}

double MinTuning(const Network& net) {
  return *std::min_element(net.tuning.begin(), net.tuning.end());
}

// The range of L̂ over which the start design can be built (its end
// couplings reach the terminations) and, for top-C, keeps its tuning
// capacitors positive: a cheap first guess at the range of the corrected
// design. nullopt when the start cannot be built anywhere; no upper end
// for top-C when its tuning is nowhere positive.
struct NormalizedRange {
  double smallest = 0;
  std::optional<double> largest;
};

std::optional<NormalizedRange> StartRange(const Problem& pb, double w) {
  const auto builds = [&](double lhat) { return StartDesign(pb, w, lhat).has_value(); };
  double lo = 1e-6;
  double hi = 1;
  while (!builds(hi) && hi < 1e12)
    hi *= 4;
  if (!builds(hi)) return std::nullopt;
  if (!builds(lo)) {
    for (int it = 0; it < 100 && hi / lo > 1 + 1e-6; ++it) {
      const double mid = std::sqrt(lo * hi);
      (builds(mid) ? hi : lo) = mid;
    }
    lo = hi;
  }
  NormalizedRange range;
  range.smallest = lo;
  if (pb.top_c) {
    const auto positive = [&](double lhat) {
      const std::optional<Network> net = StartDesign(pb, w, lhat);
      return net && MinTuning(*net) > 0;
    };
    double good = lo * 1.0001;
    for (double f = 1.01; !positive(good) && f < 1e6; f *= 1.5)
      good = lo * f;
    if (!positive(good)) return range;
    double bad = good * 2;
    while (positive(bad) && bad < 1e12)
      bad *= 2;
    for (int it = 0; it < 100 && bad / good > 1 + 1e-6; ++it) {
      const double mid = std::sqrt(good * bad);
      (positive(mid) ? good : bad) = mid;
    }
    range.largest = good;
  }
  return range;
}

// A value inside a range: its geometric middle, or twice its lower end.
double Inside(const NormalizedRange& range) {
  return range.largest ? std::sqrt(range.smallest * *range.largest) : 2 * range.smallest;
}

// Bisection on ln L̂ between a value that works (its design `net`) and one
// that does not; each design starts from the last that worked, so the
// correction follows the values through the limit (where a coupling grows
// without bound or a tuning capacitor vanishes) even where the start design
// cannot be built. Returns the end that works.
double BisectLimit(const Problem& pb, double w, double works, double fails, Network net) {
  for (int it = 0; it < 60 && std::fabs(std::log(fails / works)) > 1e-8; ++it) {
    const double mid = std::sqrt(works * fails);
    Network found;
    if (Works(pb, w, mid, nullptr, &found, &net)) {
      works = mid;
      net = found;
    } else {
      fails = mid;
    }
  }
  return works;
}

// The range of L̂ that gives a corrected design with every value positive,
// each end found by bisection, and a design inside it. When no value works,
// `converges` tells whether the correction converged anywhere (rather than
// failing everywhere).
struct RangeSearch {
  std::optional<NormalizedRange> range;
  bool converges = true;
  double works = 0;  // a value inside the range, and its design
  Network works_net;
};

RangeSearch RangeOf(const Problem& pb, double w) {
  RangeSearch search;
  const std::optional<NormalizedRange> start = StartRange(pb, w);
  if (!start) return search;
  // A value that works: inside the start's range, else a scan upward.
  std::optional<double> works;
  Network net;
  bool solved = false;
  if (start->largest) {
    const double middle = Inside(*start);
    if (Works(pb, w, middle, &solved, &net)) works = middle;
    // The corrected range lies near the start's, and may be narrow.
    const double lo = start->smallest * 1.001;
    const double ratio = *start->largest * 1.3 / lo;
    for (int i = 0; i <= 16 && !works; ++i) {
      const double lhat = lo * std::pow(ratio, i / 16.0);
      if (Works(pb, w, lhat, &solved, &net)) works = lhat;
    }
  }
  for (double f = 1.1; !works && f < 1e4; f *= 1.6) {
    const double lhat = start->smallest * f;
    if (Works(pb, w, lhat, &solved, &net)) works = lhat;
  }
  if (!works) {
    search.converges = solved;
    return search;
  }
  search.works = *works;
  search.works_net = net;
  NormalizedRange range;
  // From the value that works in steps until a design fails, then bisection.
  const auto limit = [&](double factor) -> std::optional<double> {
    double at = *works;
    Network at_net = net;
    for (int it = 0; it < 40; ++it) {
      Network found;
      const double next = at * factor;
      if (!Works(pb, w, next, nullptr, &found, &at_net))
        return BisectLimit(pb, w, at, next, at_net);
      at = next;
      at_net = found;
    }
    return std::nullopt;
  };
  range.smallest = limit(1 / 1.5).value_or(*works / std::pow(1.5, 40));
  if (pb.top_c) range.largest = limit(1.5);
  search.range = range;
  return search;
}

// The design at L̂ reached from a design at another inductance in steps.
Attempt MarchTo(const Problem& pb, double w, double lhat, double from, Network net) {
  Attempt attempt;
  double at = from;
  double step = 1.5;
  int iterations = 0;
  while (at != lhat) {
    const double next = lhat > at ? std::min(lhat, at * step) : std::max(lhat, at / step);
    attempt = DesignAt(pb, w, next, &net, false);
    iterations += attempt.iterations;
    if (attempt.solution) {
      at = next;
      net = attempt.solution->net;
      step = std::min(step * step, 4.0);
    } else {
      step = std::sqrt(step);
      if (step < 1 + 1e-6) break;
    }
  }
  attempt.iterations = iterations;
  return attempt;
}

// ---------------------------------------------------------------------------
// Scaling back to parts.

double Checked(Real v) {
  const double x = v.value();
  if (x == 0) RaiseFloatFault(FloatFault::Underflow);
  return x;
}

// The parts of a normalized network; `inductance` is the resonators' (H).
LadderCircuit BuildCircuit(const CoupledResonatorRequest& request, const Network& net, double w0,
                           double inductance) {
  LadderCircuit c;
  c.form = FilterForm::BPF;
  c.characteristic = request.prototype.characteristic;
  c.termination = Termination::RR;
  c.prototype_order = net.Order();
  c.source_resistance = request.z;
  c.load_resistance = request.z;
  c.impedance = request.z;
  c.coupled = CoupledOrigin{request.topology, request.ap, request.fc1, request.fc2};
  const Real z(request.z);
  const Real omega0(w0);
  int number = 1;
  for (int arm = 0; arm < net.Arms(); ++arm) {
    Arm a;
    a.number = number++;
    if (arm % 2 == 0) {
      const double p = net.series[At(arm / 2)];
      a.placement = ArmPlacement::Series;
      if (net.top_c) {
        a.kind = ArmKind::Capacitor;
        a.capacitance = Checked(Real(1.0) / (Real(p) * omega0 * z));
      } else {
        a.kind = ArmKind::Inductor;
        a.inductance = Checked(Real(p) * z / omega0);
      }
    } else {
      a.placement = ArmPlacement::Shunt;
      a.kind = ArmKind::ParallelLC;
      a.inductance = inductance;
      a.capacitance = Checked(Real(net.tuning[At(arm / 2)]) / (omega0 * z));
    }
    c.arms.push_back(a);
  }
  return c;
}

// ---------------------------------------------------------------------------
// The request.

struct Band {
  double fo = 0;
  double w = 0;   // fb/fo
  double w0 = 0;  // 2π·fo
};

Band ReadBand(const CoupledResonatorRequest& request) {
  if (!PositiveFinite(request.fc1) || !PositiveFinite(request.fc2) || !(request.fc1 < request.fc2))
    throw std::invalid_argument("the passband edges must satisfy 0 < fc1 < fc2");
  if (!PositiveFinite(request.z)) throw std::invalid_argument("Z must be positive");
  if (!PositiveFinite(request.ap)) throw std::invalid_argument("Ap must be positive");
  if (request.resonator_inductance && !PositiveFinite(*request.resonator_inductance))
    throw std::invalid_argument("the resonator inductance must be positive");
  Band band;
  band.fo = Checked(Sqrt(Real(request.fc1) * request.fc2));
  band.w = Checked((Real(request.fc2) - request.fc1) / band.fo);
  band.w0 = Checked(Real(band.fo) * kTwoPi);
  return band;
}

// v rounded to 5 significant digits, up or down.
double RoundSignificant(double v, bool up) {
  const double e = std::floor(std::log10(v)) - 4;
  const double unit = std::pow(10.0, e);
  const double r =
      (up ? std::ceil(v / unit * (1 - 1e-15)) : std::floor(v / unit * (1 + 1e-15))) * unit;
  return r;
}

}  // namespace

PassbandShape PassbandShapeOf(Characteristic characteristic) {
  return characteristic == Characteristic::TW ? PassbandShape::EqualRipple
                                              : PassbandShape::Monotonic;
}

BandEdges BandEdgesFromCentre(double fo, double fb) {
  const double r = std::sqrt(fb * fb + 4 * fo * fo);
  return {(r - fb) / 2, (r + fb) / 2};
}

CoupledResonatorOutcome DesignCoupledResonator(const CoupledResonatorRequest& request) {
  const Band band = ReadBand(request);
  const Problem pb = MakeProblem(request);
  const double to_normal = Checked(Real(band.w0) / request.z);  // L̂ = ω0·L/Z

  double lhat = 1;
  const bool defaulted = !request.resonator_inductance;
  if (request.resonator_inductance) lhat = Checked(Real(*request.resonator_inductance) * to_normal);
  Attempt attempt = DesignAt(pb, band.w, lhat);
  int iterations = attempt.iterations;
  if (!attempt.solution && defaulted) {
    // Inside the range of the start design.
    const std::optional<NormalizedRange> start = StartRange(pb, band.w);
    if (start && start->largest.has_value() == pb.top_c) {
      lhat = Inside(*start);
      attempt = DesignAt(pb, band.w, lhat);
      iterations += attempt.iterations;
    }
  }
  std::optional<RangeSearch> search;
  if (!attempt.solution) {
    // Inside the range of the corrected design (where the start design may
    // not be built: reached from a design that works).
    search = RangeOf(pb, band.w);
    if (search->range) {
      const NormalizedRange& range = *search->range;
      if (defaulted) lhat = Inside(range);
      if (lhat >= range.smallest && (!range.largest || lhat <= *range.largest)) {
        attempt = MarchTo(pb, band.w, lhat, search->works, search->works_net);
        iterations += attempt.iterations;
      }
    }
  }

  if (!attempt.solution) {
    CoupledResonatorRefusal refusal;
    refusal.topology = request.topology;
    refusal.requested_inductance = lhat / to_normal;
    if (!search->range) {
      refusal.reason = search->converges ? CoupledRefusalReason::BandTooWide
                                         : CoupledRefusalReason::NotConverged;
    } else if (lhat < search->range->smallest) {
      refusal.reason = CoupledRefusalReason::InductanceTooSmall;
      refusal.limit = RoundSignificant(search->range->smallest / to_normal, true);
    } else if (search->range->largest && lhat > *search->range->largest) {
      refusal.reason = CoupledRefusalReason::InductanceTooLarge;
      refusal.limit = RoundSignificant(*search->range->largest / to_normal, false);
    } else {
      refusal.reason = CoupledRefusalReason::NotConverged;
    }
    return refusal;
  }

  CoupledResonatorDesign design;
  const Network& net = attempt.solution->net;
  // The inductance as given, else as scaled from L̂.
  const double inductance = request.resonator_inductance
                                ? *request.resonator_inductance
                                : Checked(Real(lhat) * request.z / band.w0);
  design.circuit = BuildCircuit(request, net, band.w0, inductance);
  design.resonator_inductance = inductance;
  design.inductance_defaulted = defaulted;
  if (const std::optional<Network> textbook = TextbookDesign(pb, band.w, lhat)) {
    design.uncorrected_circuit = BuildCircuit(request, *textbook, band.w0, inductance);
    design.uncorrected = EdgeErrorsOf(*textbook, band.w, request.ap);
  }
  const double least = PassbandMinLoss(net, band.w);
  design.corrected = {coupled::LossDb(net, MapToOmega(-1, band.w)) - least - request.ap,
                      coupled::LossDb(net, MapToOmega(1, band.w)) - least - request.ap};
  design.passband_loss_db = PassbandMaxLoss(net, band.w) - least;
  design.newton_iterations = iterations;
  design.continuation_steps = attempt.continuation_steps;
  return design;
}

std::optional<InductanceRange> CoupledInductanceRange(const CoupledResonatorRequest& request) {
  const Band band = ReadBand(request);
  const Problem pb = MakeProblem(request);
  const RangeSearch search = RangeOf(pb, band.w);
  if (!search.range) return std::nullopt;
  const NormalizedRange* range = &*search.range;
  const double to_normal = Checked(Real(band.w0) / request.z);
  InductanceRange out;
  out.smallest = range->smallest / to_normal;
  if (range->largest) out.largest = *range->largest / to_normal;
  return out;
}

LadderCircuit CoupledPrototype(Characteristic characteristic, int n, double ap) {
  if (const PrototypeFunction arrays = PrototypeFor(characteristic, Termination::RR)) {
    Ladder ladder;
    arrays(ladder, n, ap);
    const Listing listing = ListElements(ladder, 1.0, false, Termination::RR);
    return BuildLadderCircuit(listing, FilterForm::LPF, characteristic, Termination::RR, n, 1.0);
  }
  const CharacteristicRow& row = CharacteristicRowOf(characteristic);
  if (characteristic == Characteristic::Elliptic || row.circuit_prototype == nullptr)
    throw std::invalid_argument("coupled ladders start from an all-pole prototype");
  PrototypeRequest request;
  request.order = n;
  request.ap = ap;
  request.termination = Termination::RR;
  return row.circuit_prototype(request).circuit;
}

CoupledResonatorRequest CoupledRequestFor(const FilterSpec& spec, int n, CouplingTopology topology,
                                          std::optional<double> resonator_inductance) {
  CoupledResonatorRequest request;
  request.prototype = CoupledPrototype(spec.characteristic, n, spec.ap);
  request.shape = PassbandShapeOf(spec.characteristic);
  request.ap = spec.ap;
  const BandEdges edges = BandEdgesFromCentre(spec.fc, spec.fb);
  request.fc1 = edges.fc1;
  request.fc2 = edges.fc2;
  request.z = spec.z;
  request.topology = topology;
  request.resonator_inductance = resonator_inductance;
  return request;
}

void NameCoupledArms(LadderCircuit& circuit) {
  const int arms = static_cast<int>(circuit.arms.size());
  for (int i = 0; i < arms; ++i) {
    Arm& arm = circuit.arms[At(i)];
    if (i % 2 == 0) {  // a coupling, between resonators i/2 and i/2 + 1
      arm.number = i / 2;
      arm.coupled_to = i / 2 + 1;
    } else {
      arm.number = (i + 1) / 2;
      arm.coupled_to.reset();
    }
  }
}

namespace {

// The largest preferred value at or below v (`up` false), or the smallest
// at or above it.
double PreferredBeside(double v, PreferredSeries series, bool up) {
  const std::span<const int> table = SeriesTable(series);
  const int digits = SeriesDigits(series);
  const int decade = static_cast<int>(std::floor(std::log10(v)));
  std::optional<double> best;
  for (int d = decade - 1; d <= decade + 1; ++d) {
    for (int m : table) {
      const double p = RoundToPreferred(m * std::pow(10.0, d - digits + 1), series);
      const bool side = up ? p >= v : p <= v;
      if (side && (!best || (up ? p < *best : p > *best))) best = p;
    }
  }
  if (!best) throw std::invalid_argument("no preferred value beside the resonator inductance");
  return *best;
}

// The inductors of the resonators (shunt arms) of a coupled ladder.
double ResonatorInductance(const LadderCircuit& circuit) {
  for (const Arm& arm : circuit.arms) {
    if (arm.placement == ArmPlacement::Shunt) return arm.inductance;
  }
  throw std::invalid_argument("a coupled ladder without resonators");
}

}  // namespace

RoundedCircuit RoundCoupledCircuit(const LadderCircuit& circuit, PreferredSeries series) {
  if (!circuit.coupled || !circuit.load_resistance)
    throw std::invalid_argument("not a coupled-resonator ladder");
  const CoupledOrigin& origin = *circuit.coupled;
  CoupledResonatorRequest request;
  request.prototype = CoupledPrototype(circuit.characteristic, circuit.prototype_order, origin.ap);
  request.shape = PassbandShapeOf(circuit.characteristic);
  request.ap = origin.ap;
  request.fc1 = origin.fc1;
  request.fc2 = origin.fc2;
  request.z = circuit.impedance;
  request.topology = origin.topology;

  const double listed = ResonatorInductance(circuit);
  double inductance = RoundToPreferred(listed, series);
  request.resonator_inductance = inductance;
  CoupledResonatorOutcome outcome = DesignCoupledResonator(request);
  if (const auto* refusal = std::get_if<CoupledResonatorRefusal>(&outcome);
      refusal && refusal->limit) {
    // The nearest preferred value on the side of the values that work.
    inductance = PreferredBeside(*refusal->limit, series,
                                 refusal->reason == CoupledRefusalReason::InductanceTooSmall);
    request.resonator_inductance = inductance;
    outcome = DesignCoupledResonator(request);
  }
  auto* design = std::get_if<CoupledResonatorDesign>(&outcome);
  if (design == nullptr)
    throw std::invalid_argument("no inductance of " + std::string(SeriesName(series)) + " near " +
                                FormatEng(listed, 0, 5) + "H gives this coupled-resonator ladder");
  NameCoupledArms(design->circuit);

  RoundedCircuit out;
  out.circuit = circuit;
  out.circuit.arms = design->circuit.arms;
  for (Arm& arm : out.circuit.arms) {
    const bool resonator = arm.placement == ArmPlacement::Shunt;
    ForEachPart(arm, [&](const std::string& name, double& value) {
      const bool resonator_inductor = resonator && &value == &arm.inductance;
      const double exact = resonator_inductor ? listed : value;
      value = resonator_inductor ? inductance : RoundToPreferred(value, series);
      out.parts.push_back({name, exact, value, 100.0 * (value - exact) / exact});
    });
  }
  return out;
}

std::string CoupledRefusalText(const CoupledResonatorRefusal& refusal) {
  auto henry = [](double v) {
    std::string text = FormatEng(v, 12, 4);
    text.erase(0, text.find_first_not_of(' '));
    return text + "H";
  };
  const char* topology = refusal.topology == CouplingTopology::TopC ? "トップC" : "トップL";
  switch (refusal.reason) {
    case CoupledRefusalReason::InductanceTooLarge:
      return std::string(
                 "共振器のインダクタンスが大きすぎます（端の共振器の同調コンデンサが負になります）"
                 "。") +
             henry(*refusal.limit) + " 以下にしてください。";
    case CoupledRefusalReason::InductanceTooSmall:
      return std::string(
                 "共振器のインダクタンスが小さすぎます（端の結合が信号源・負荷に届きません）。") +
             henry(*refusal.limit) + " 以上にしてください。";
    case CoupledRefusalReason::BandTooWide:
      return std::string("この帯域幅と次数では") + topology +
             "結合の共振器フィルタを作れません（どのインダクタンスでも、端の結合が届かないか"
             "同調コンデンサが負になります）。帯域を狭くするか、結合の方式を変えてください。";
    case CoupledRefusalReason::NotConverged:
      break;
  }
  return std::string(topology) +
         "結合の共振器フィルタの補正が収束しませんでした（この帯域幅では通過域の形を保てません）。"
         "Ap を大きくするか、帯域を狭くしてください。";
}

double StopbandAllowanceDb(CouplingTopology topology, int n, double fo, double f) {
  const double decades = std::log10(f / fo);
  const bool weak = topology == CouplingTopology::TopC ? decades > 0 : decades < 0;
  return weak ? 20.0 * (n + 1) * std::fabs(decades) : 0.0;
}

std::optional<double> InductorQForMidbandLoss(const LadderCircuit& circuit, double fo,
                                              double dissipation_db, double capacitor_q) {
  if (!PositiveFinite(dissipation_db))
    throw std::invalid_argument("the dissipation must be positive");
  const auto loss = [&](double q) {
    LadderCircuit lossy = circuit;
    lossy.inductor_q = q;
    lossy.capacitor_q = capacitor_q;
    return MidbandLossAt(lossy, fo).added_db;
  };
  const double floor = loss(std::numeric_limits<double>::infinity());
  if (!(floor < dissipation_db)) return std::nullopt;
  // The dissipation falls as 1/Q for a large Q: bracket, then bisect on ln Q.
  double lo = 1;
  double hi = 1;
  while (loss(lo) < dissipation_db && lo > 1e-12)
    lo /= 16;
  while (loss(hi) > dissipation_db && hi < 1e15)
    hi *= 16;
  for (int it = 0; it < 200 && hi / lo > 1 + 1e-10; ++it) {
    const double mid = std::sqrt(lo * hi);
    (loss(mid) > dissipation_db ? lo : hi) = mid;
  }
  return hi;
}

MidbandQuality MidbandQualityOf(const LadderCircuit& circuit, double fo, double inductor_q,
                                double capacitor_q) {
  LadderCircuit lossy = circuit;
  lossy.inductor_q = inductor_q;
  lossy.capacitor_q = capacitor_q;
  MidbandQuality out;
  out.loss = MidbandLossAt(lossy, fo);
  const double allowed = 1.0 - out.loss.lossless_loss_db;
  if (allowed > 0)
    out.inductor_q_for_1db = InductorQForMidbandLoss(circuit, fo, allowed, capacitor_q);
  return out;
}

}  // namespace quarnel
