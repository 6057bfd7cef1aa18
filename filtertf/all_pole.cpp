#include "filtertf/all_pole.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>

#include "common/checked_math.h"
#include "filtertf/all_pole_numerics.h"

namespace quarnel {
namespace {

using all_pole::Complex;

constexpr double kLn10Over10 = std::numbers::ln10 / 10;
constexpr double kDbPerNeper = 10 / std::numbers::ln10;  // dB per unit of ln(power)

// The final check: the ladder's loss may differ from the ideal loss by this
// much at the points tried, where the ideal loss is below kCheckCeilingDb.
constexpr double kCheckToleranceDb = 1e-7;
constexpr double kCheckCeilingDb = 120;

static_assert(kAllPoleMaxOrder <= all_pole::kTableMaxOrder);

// ln(1 + e^z) without overflow or loss for large |z|.
double Softplus(double z) {
  return z > 0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z));
}

// ln ε² = ln(10^(Ap/10) − 1).
double LogEpsilonSquared(double ap) {
  const double z = ap * kLn10Over10;
  return z > 30 ? z + std::log1p(-std::exp(-z)) : std::log(std::expm1(z));
}

void CheckOrder(std::int32_t n) {
  if (n < 1 || n > kAllPoleMaxOrder) {
    throw std::invalid_argument("the all-pole prototypes hold orders 1 to " +
                                std::to_string(kAllPoleMaxOrder) + "; order " + std::to_string(n) +
                                " is outside them");
  }
}

void CheckAp(double ap) {
  if (!(ap > 0) || !std::isfinite(ap)) throw std::invalid_argument("Ap must be above 0 dB");
}

// ln F(ω)² of the characteristic function (Butterworth, Chebyshev,
// Legendre), −inf where F = 0.
double LogF2(AllPoleKind kind, std::int32_t n, double omega) {
  switch (kind) {
    case AllPoleKind::Butterworth:
      return 2.0 * n * std::log(omega);
    case AllPoleKind::Chebyshev: {
      if (omega <= 1) {
        const double t = std::cos(n * std::acos(omega));
        return std::log(t * t);
      }
      const double x = n * std::acosh(omega);  // ln cosh x = x + ln(1 + e^(−2x)) − ln 2
      return 2 * (x + std::log1p(std::exp(-2 * x)) - std::numbers::ln2);
    }
    case AllPoleKind::Legendre: {
      const double x = omega * omega;
      if (x == 0) return -std::numeric_limits<double>::infinity();
      return all_pole::LegendreLogValue(all_pole::Legendre(n), x);
    }
    case AllPoleKind::Bessel:
      break;
  }
  return 0;
}

// Bessel: ln y₀ of the y₀ = ω₀² at which ln P(y₀) = `log_power` (P(y) =
// |θ(j√y)/θ(0)|²). ln P(e^t) is convex and increasing in t, so Newton's
// iteration from the right of the root converges monotonically, and a step
// from its left lands on its right. The start is the Gaussian that P tends to
// with the order, ln P ≈ c_1 y, kept left of the bounds P ≥ c_n y^n and
// P ≥ 1 + c_1 y.
//
// Every iterate found right of the root (ln P(e^t) ≥ `log_power`) is an upper
// bound of ln y₀; `right_of_root(y)` sees each of them (as y = e^t) and may
// end the iteration by returning false, when a bound says all that its
// caller needs. The last iterate is returned either way.
template <typename RightOfRoot>
double BesselLogScale(std::int32_t n, double log_power, RightOfRoot right_of_root) {
  const std::vector<double>& c = all_pole::Bessel(n).power;
  // Either bound lies right of the root, the lower one nearest.
  double right = (log_power - std::log(c.back())) / n;
  if (n > 1) right = std::min(right, std::log(std::expm1(log_power) / c[1]));
  double t = n > 1 ? std::min(right, std::log(log_power / c[1])) : right;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const double y = std::exp(t);
    // y P'(y)/P(y), evaluated in the same scaled way as the logarithm.
    // ln P(y) as PositivePolynomialLog takes it, from the same sum.
    double p = 0, dp = 0, log_p = 0;
    if (y <= 1) {
      for (std::size_t k = c.size(); k-- > 0;) {
        dp = dp * y + static_cast<double>(k) * c[k];
        p = p * y + c[k];
      }
      log_p = std::log(p);
    } else {
      const double z = 1 / y;
      for (std::size_t k = 0; k < c.size(); ++k) {
        dp = dp * z + static_cast<double>(k) * c[k];
        p = p * z + c[k];
      }
      log_p = static_cast<double>(c.size() - 1) * t + std::log(p);
    }
    const double h = log_p - log_power;
    if (h >= 0 && !right_of_root(y)) break;
    const double step = h / (dp / p);
    if (iteration == 0 && step < 0) {
      // From the left: onto the right side, no further than its bound.
      t = std::min(t - step, right);
      continue;
    }
    // From the right of the root every step is downwards; a step of the
    // other sign is rounding at the root.
    if (!(step > 0)) break;
    t -= step;
    if (step <= 1e-15 * std::max(1.0, std::abs(t))) break;
  }
  return t;
}

// y₀ itself.
double BesselScale(std::int32_t n, double log_power) {
  return std::exp(BesselLogScale(n, log_power, [](double) { return true; }));
}

// Bessel: ln P(y₀ ω²), the loss of the scale y₀ at ω in ln(power) units.
double BesselLogLoss(std::int32_t n, double y0, double omega) {
  return all_pole::PositivePolynomialLog(all_pole::Bessel(n).power, y0 * omega * omega);
}

// ln of the characteristic's power ratio, 10^(loss/10), with what depends
// on the order and Ap alone found once.
class CharacteristicLog {
 public:
  CharacteristicLog(AllPoleKind kind, std::int32_t n, double ap) : kind_(kind), n_(n) {
    if (kind == AllPoleKind::Bessel) {
      y0_ = BesselScale(n, ap * kLn10Over10);
    } else {
      log_eps2_ = LogEpsilonSquared(ap);
    }
  }
  double operator()(double omega) const {
    if (kind_ == AllPoleKind::Bessel) return BesselLogLoss(n_, y0_, omega);
    return Softplus(log_eps2_ + LogF2(kind_, n_, omega));
  }

 private:
  AllPoleKind kind_;
  std::int32_t n_;
  double y0_ = 0;
  double log_eps2_ = 0;
};

double LogLoss(AllPoleKind kind, std::int32_t n, double ap, double omega) {
  return CharacteristicLog(kind, n, ap)(omega);
}

// ln P(0) relative to the peaks: ln(1 + ε²) for even-order Chebyshev, else 0.
double LogPeakToDc(AllPoleKind kind, std::int32_t n, double ap) {
  return (kind == AllPoleKind::Chebyshev && n % 2 == 0) ? ap * kLn10Over10 : 0.0;
}

// The flat loss in ln(power) units; throws when the load cannot be reached.
double LogFlatLoss(const AllPoleSpec& spec) {
  const double peak_to_dc = LogPeakToDc(spec.kind, spec.order, spec.ap);
  if (spec.termination != Termination::RR) return -peak_to_dc;
  const double r = spec.load;
  if (!(r > 0) || !std::isfinite(r))
    throw std::invalid_argument("the load resistance must be a positive finite number");
  // ln((1 + r)²/(4r)) = 2 ln((1 + r)/(2√r)).
  const double divider = 2 * std::log((1 + r) / (2 * std::sqrt(r)));
  const double flat = divider - peak_to_dc;
  // K ≤ 1, with a little room for a load computed as r₀ in double.
  if (flat < -1e-12) {
    throw std::invalid_argument(
        "an even-order equal-ripple ladder cannot end in this load: for Ap it needs a load of "
        "at most r0 = (sqrt(1 + eps^2) - eps)^2 or at least 1/r0 times the source resistance");
  }
  return std::max(flat, 0.0);
}

// ρ̃² = 1 − K = 1 − (1 − ρ0²)(1 + ε²F(0)²), K the peak transmission; 0 when
// the ladder is matched at its transmission peaks. Within 1e-12 of a match
// it counts as one: the load r₀ of today's even-order T-W arrives rounded,
// and the reflection zeros move off the jω axis with the square root of the
// mismatch, while the loss changes by its first power (below 1e-11 dB).
double PeakMismatch(AllPoleKind kind, std::int32_t n, double ap, double rho0) {
  const double peak_to_dc = std::exp(LogPeakToDc(kind, n, ap));
  const double rho_t2 = 1 - (1 - rho0) * (1 + rho0) * peak_to_dc;
  return rho_t2 <= 1e-12 ? 0.0 : rho_t2;
}

// s = −sqrt(−x): the root in the left half-plane of s² = −x.
Complex LeftRoot(Complex x) {
  if (x.imag() == 0.0) {
    return x.real() <= 0 ? Complex(-std::sqrt(-x.real()), 0.0) : Complex(0.0, std::sqrt(x.real()));
  }
  return -std::sqrt(-x);
}

// The poles (and, when `zeros` is given, the reflection zeros for
// ρ(0) = rho0) of the prototype.
bool PolesAndZeros(AllPoleKind kind, std::int32_t n, double ap, double rho0,
                   std::vector<Complex>& poles, std::vector<Complex>* zeros) {
  poles.clear();
  if (zeros) zeros->clear();
  const double log_eps2 = LogEpsilonSquared(ap);
  switch (kind) {
    case AllPoleKind::Butterworth:
    case AllPoleKind::Chebyshev: {
      // Roots of 1 + ε̃²F² with ε̃ = ε for the poles, ε/ρ̃ for the zeros,
      // ρ̃² = 1 − K (K the peak transmission).
      auto place = [&](std::vector<Complex>& out, double log_scale2, bool at_origin) {
        // log_scale2 = ln ε̃².
        for (std::int32_t k = 1; k <= n / 2; ++k) {
          const double theta = (2.0 * k - 1) * std::numbers::pi / (2.0 * n);
          Complex p;
          if (at_origin) {
            p = kind == AllPoleKind::Chebyshev ? Complex(0.0, std::cos(theta)) : Complex(0, 0);
          } else if (kind == AllPoleKind::Butterworth) {
            const double radius = std::exp(-log_scale2 / (2.0 * n));
            p = Complex(-radius * std::sin(theta), radius * std::cos(theta));
          } else {
            const double a = std::asinh(std::exp(-log_scale2 / 2)) / n;
            p = Complex(-std::sinh(a) * std::sin(theta), std::cosh(a) * std::cos(theta));
          }
          out.push_back(p);
          out.push_back(std::conj(p));
        }
        if (n % 2 == 1) {
          double real = 0;
          if (!at_origin) {
            real = kind == AllPoleKind::Butterworth
                       ? -std::exp(-log_scale2 / (2.0 * n))
                       : -std::sinh(std::asinh(std::exp(-log_scale2 / 2)) / n);
          }
          out.emplace_back(real, 0.0);
        }
      };
      place(poles, log_eps2, false);
      if (zeros) {
        const double rho_t2 = PeakMismatch(kind, n, ap, rho0);
        if (rho_t2 == 0) {
          place(*zeros, 0.0, true);
        } else {
          place(*zeros, log_eps2 - std::log(rho_t2), false);
        }
      }
      return true;
    }
    case AllPoleKind::Bessel: {
      const all_pole::BesselTable& table = all_pole::Bessel(n);
      if (table.poles.size() != static_cast<std::size_t>(n)) return false;
      const double scale = std::sqrt(BesselScale(n, ap * kLn10Over10));
      for (const Complex& p : table.poles)
        poles.push_back(p / scale);
      if (zeros) {
        std::vector<Complex> y;
        if (rho0 == 0) {
          y.emplace_back(0.0, 0.0);
          for (const Complex& z : table.matched_zeros_x)
            y.push_back(z);
        } else if (!all_pole::BesselShiftedRoots(table, rho0 * rho0, y)) {
          return false;
        }
        for (const Complex& z : y)
          zeros->push_back(LeftRoot(z) / scale);
      }
      return all_pole::PairConjugates(poles) && (!zeros || all_pole::PairConjugates(*zeros));
    }
    case AllPoleKind::Legendre: {
      const all_pole::LegendreTable& table = all_pole::Legendre(n);
      if (table.chebyshev.size() != static_cast<std::size_t>(n) + 1) return false;
      std::vector<Complex> x;
      if (!all_pole::LegendreRoots(table, std::exp(-log_eps2), x)) return false;
      for (const Complex& xi : x)
        poles.push_back(LeftRoot(xi));
      if (zeros) {
        if (rho0 == 0) {
          x.assign(static_cast<std::size_t>(table.zero_multiplicity), Complex(0.0, 0.0));
          for (const Complex& z : table.nonzero_roots_x)
            x.push_back(z);
        } else if (!all_pole::LegendreRoots(table, rho0 * rho0 * std::exp(-log_eps2), x)) {
          return false;
        }
        for (const Complex& xi : x)
          zeros->push_back(LeftRoot(xi));
      }
      return all_pole::PairConjugates(poles) && (!zeros || all_pole::PairConjugates(*zeros));
    }
  }
  return false;
}

// The element values (series-first reading) of a doubly terminated ladder,
// read from the source end and from the load end and joined where the two
// agree best: each reading is accurate near its own end.
bool DoublyTerminatedValues(const std::vector<Complex>& poles, const std::vector<Complex>& zeros,
                            double rho0, bool extended, std::vector<double>& g) {
  const std::size_t n = poles.size();
  std::vector<double> from_source, from_load;
  const std::size_t m1 = all_pole::LadderValues(poles, zeros, rho0, from_source, extended);
  std::vector<Complex> mirrored;
  for (const Complex& z : zeros)
    mirrored.push_back(-z);
  const double rho0_load = n % 2 == 0 ? rho0 : -rho0;
  const std::size_t m2 = all_pole::LadderValues(poles, mirrored, rho0_load, from_load, extended);
  if (m1 + m2 < n) return false;
  // The load end's reading is the ladder turned round and brought to 1 Ω at
  // its new source: inductors divided, capacitors multiplied by the load
  // (1 + ρ0)/(1 − ρ0). Element j (from 0) is a capacitor when j is odd.
  const double load = (1 + rho0) / (1 - rho0);
  auto from_load_at = [&](std::size_t j) {
    const double v = from_load[n - 1 - j];
    return j % 2 == 1 ? v / load : v * load;
  };
  // Joined at the element, within the overlap, where the readings agree
  // best; a reading that found no values leaves the other whole.
  std::size_t join = m2 == 0 ? n : n - m2;  // the first element from the load end's reading
  if (m1 > 0 && m2 > 0) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t j = n - m2; j < m1; ++j) {
      const double d = std::abs(from_source[j] - from_load_at(j)) / from_source[j];
      if (d < best) {
        best = d;
        join = j;
      }
    }
  }
  g.assign(n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    g[j] = j < join ? from_source[j] : from_load_at(j);
  return true;
}

// W-W and T-W doubly terminated: the element values in closed form for any
// load (Takahasi's formulas), with a_k = sin((2k − 1)π/2n) and the poles and
// reflection zeros on a circle (radii α, β) or an ellipse (sinh parameters
// x, y): g1 = 2a_1/(α − β), g_k g_{k+1} = 4a_k a_{k+1}/(α² − 2αβ cos(kπ/n)
// + β²), or with x² + y² + sin²(kπ/n) − 2xy cos(kπ/n) in the denominator.
// The series-first reading ends in (1 + ρ0)/(1 − ρ0) ≥ 1.
std::vector<double> ClosedFormValues(AllPoleKind kind, std::int32_t n, double ap, double rho0) {
  const double log_eps2 = LogEpsilonSquared(ap);
  const double rho_t2 = PeakMismatch(kind, n, ap, rho0);
  double p = 0, q = 0;  // α, β or x, y
  if (kind == AllPoleKind::Butterworth) {
    p = std::exp(-log_eps2 / (2.0 * n));
    q = rho_t2 > 0 ? std::exp((std::log(rho_t2) - log_eps2) / (2.0 * n)) : 0.0;
  } else {
    p = std::sinh(std::asinh(std::exp(-log_eps2 / 2)) / n);
    q = rho_t2 > 0 ? std::sinh(std::asinh(std::exp((std::log(rho_t2) - log_eps2) / 2)) / n) : 0.0;
  }
  auto a = [n](std::int32_t k) { return std::sin((2.0 * k - 1) * std::numbers::pi / (2.0 * n)); };
  std::vector<double> g{2 * a(1) / (p - q)};
  for (std::int32_t k = 1; k < n; ++k) {
    const double c = std::cos(k * std::numbers::pi / n);
    double d = p * p - 2 * p * q * c + q * q;
    if (kind == AllPoleKind::Chebyshev) {
      const double s = std::sin(k * std::numbers::pi / n);
      d += s * s;
    }
    g.push_back(4 * a(k) * a(k + 1) / (d * g.back()));
  }
  return g;
}

// ---------------------------------------------------------------------------
// Ladders.

struct Element {
  bool series = false;  // series inductor, else shunt capacitor
  double value = 0;
};

struct LadderShape {
  std::vector<Element> elements;  // from the source
  double source = 1;              // Ω; 0 for an ideal source
  double load = 1;                // Ω; +inf for an open output
};

// The loss of a ladder, in dB, as AnalyzeLadder defines it: against the
// available power with resistive ends, else against the source voltage.
double LadderLossDb(const LadderShape& ladder, double omega) {
  // From the load back to the source: the voltage across and the current
  // into the rest of the ladder, for 1 V at the load.
  double vr = 1, vi = 0;
  double ir = std::isfinite(ladder.load) ? 1 / ladder.load : 0, ii = 0;
  for (std::size_t k = ladder.elements.size(); k-- > 0;) {
    const double x = omega * ladder.elements[k].value;
    if (ladder.elements[k].series) {
      vr -= x * ii;  // V += jωL·I
      vi += x * ir;
    } else {
      ir -= x * vi;  // I += jωC·V
      ii += x * vr;
    }
  }
  const double sr = vr + ladder.source * ir, si = vi + ladder.source * ii;
  const double s2 = sr * sr + si * si;
  if (ladder.source > 0 && std::isfinite(ladder.load))
    return kDbPerNeper * std::log(s2 * ladder.load / (4 * ladder.source));
  return kDbPerNeper * std::log(s2);
}

// The largest difference between the ladder's loss and `ideal` (dB) over
// the passband (points dense enough for the ripples), ω = 1 and a
// geometric run of points above it up to kCheckCeilingDb; NaN when a
// point gives no finite number.
template <typename Ideal>
double CheckDeviation(const LadderShape& ladder, std::int32_t n, Ideal ideal) {
  double worst = 0;
  auto at = [&](double omega) {
    const double want = ideal(omega);
    if (!(want < kCheckCeilingDb)) return false;
    const double d = std::abs(LadderLossDb(ladder, omega) - want);
    if (!(d <= worst)) worst = std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d;
    return true;
  };
  const int passband = 2 * n + 4;
  for (int k = 0; k <= passband; ++k)
    at(std::sin(std::numbers::pi / 2 * k / passband));
  for (double omega = 1.07; omega < 1e7 && at(omega); omega *= 1.3) {
  }
  return worst;
}

// Refuses an even-order R-R ladder whose first element cannot face the
// load asked (see the header).
void CheckForm(const AllPoleSpec& spec) {
  if (spec.termination != Termination::RR ||
      AllPoleFormReachesLoad(spec.order, spec.load, spec.dual)) {
    return;
  }
  if (spec.dual) {
    throw std::invalid_argument(
        "an even-order ladder that starts with a series inductor needs a load of at least the "
        "source resistance; the form that starts with a shunt capacitor takes this load");
  }
  throw std::invalid_argument(
      "an even-order ladder that starts with a shunt capacitor needs a load of at most the "
      "source resistance; the form that starts with a series inductor (the dual) takes this "
      "load");
}

// The ladder of values g (series-first reading) in the form asked.
LadderShape Arrange(const std::vector<double>& g, const AllPoleSpec& spec) {
  LadderShape shape;
  const std::size_t n = g.size();
  auto fill = [&](bool series_first) {
    shape.elements.clear();
    for (std::size_t k = 0; k < n; ++k)
      shape.elements.push_back({(k % 2 == 0) == series_first, g[k]});
  };
  switch (spec.termination) {
    case Termination::RI:
      fill(n % 2 == 0);
      shape.load = std::numeric_limits<double>::infinity();
      return shape;
    case Termination::ZeroR:
      // The R-∞ ladder turned round, each element replaced by its dual.
      fill(n % 2 == 0);
      std::reverse(shape.elements.begin(), shape.elements.end());
      for (Element& e : shape.elements)
        e.series = !e.series;
      shape.source = 0;
      shape.load = 1;
      return shape;
    case Termination::RR:
      break;
  }
  // The series-first reading ends in (1 + ρ0)/(1 − ρ0) = max(r, 1/r), its
  // dual in the inverse: the form asked ends in r as it stands when it
  // starts with a series inductor for r ≥ 1 or a shunt capacitor for r ≤ 1.
  const double r = spec.load;
  const bool series_first = spec.dual;
  if (r == 1 || series_first == (r > 1)) {
    fill(series_first);
    shape.load = r;
    return shape;
  }
  if (n % 2 == 0) CheckForm(spec);  // refuses: the form cannot end in r
  // The other reading ends in 1/r; turned round and scaled by r it starts
  // with the same kind of element and ends in r.
  fill(series_first);
  std::reverse(shape.elements.begin(), shape.elements.end());
  for (Element& e : shape.elements)
    e.value = e.series ? e.value * r : e.value / r;
  shape.load = r;
  return shape;
}

LadderCircuit ToCircuit(const LadderShape& shape, const AllPoleSpec& spec) {
  LadderCircuit c;
  c.form = FilterForm::LPF;
  c.characteristic = spec.kind == AllPoleKind::Chebyshev ? Characteristic::TW : Characteristic::WW;
  c.termination = spec.termination;
  c.prototype_order = spec.order;
  c.impedance = 1;
  c.source_resistance = shape.source;
  if (std::isfinite(shape.load)) c.load_resistance = shape.load;
  int number = 0;
  for (const Element& e : shape.elements) {
    Arm arm;
    arm.placement = e.series ? ArmPlacement::Series : ArmPlacement::Shunt;
    arm.kind = e.series ? ArmKind::Inductor : ArmKind::Capacitor;
    (e.series ? arm.inductance : arm.capacitance) = e.value;
    arm.number = ++number;
    c.arms.push_back(arm);
  }
  return c;
}

[[noreturn]] void RefuseInaccurate() {
  throw std::invalid_argument(
      "the synthesized ladder misses the ideal loss; the order is beyond what the synthesis "
      "holds to its accuracy for these values");
}

// Bessel of equal terminations or one open end: the values depend on the
// order alone up to the frequency scale ω₀, so they are found once per order
// at ω₀ = 1 (delay normalized) and checked over the whole range of loss.
struct BesselLadder {
  bool ok = false;
  double deviation_db = 0;  // of the check
  std::vector<double> g;
};
const BesselLadder& CachedBessel(std::int32_t n, bool singly) {
  static std::array<std::array<std::once_flag, 2>, kAllPoleMaxOrder + 1> once;
  static std::array<std::array<BesselLadder, 2>, kAllPoleMaxOrder + 1> ladders;
  const auto i = static_cast<std::size_t>(n);
  const std::size_t j = singly ? 1 : 0;
  std::call_once(once[i][j], [n, singly, i, j] {
    BesselLadder& out = ladders[i][j];
    const all_pole::BesselTable& table = all_pole::Bessel(n);
    if (table.poles.size() != static_cast<std::size_t>(n)) return;
    std::vector<Complex> zeros;
    if (!singly) {
      zeros.emplace_back(0.0, 0.0);
      for (const Complex& z : table.matched_zeros_x)
        zeros.push_back(LeftRoot(z));
      if (!all_pole::PairConjugates(zeros)) return;
    }
    if (singly ? all_pole::LadderValues(table.poles, zeros, 0.0, out.g, true) !=
                     static_cast<std::size_t>(n)
               : !DoublyTerminatedValues(table.poles, zeros, 0.0, true, out.g)) {
      return;
    }
    // Check on the delay-normalized scale, from DC to 120 dB of loss.
    AllPoleSpec spec;
    spec.order = n;
    spec.termination = singly ? Termination::RI : Termination::RR;
    spec.dual = true;
    const LadderShape shape = Arrange(out.g, spec);
    const std::vector<double>& c = table.power;
    const double top = BesselScale(n, kCheckCeilingDb * kLn10Over10);
    double worst = 0;
    for (double omega = 0; omega * omega < top; omega = omega == 0 ? 1e-3 : omega * 1.1) {
      const double want = kDbPerNeper * all_pole::PositivePolynomialLog(c, omega * omega);
      const double d = std::abs(LadderLossDb(shape, omega) - want);
      if (!(d <= worst)) worst = std::isnan(d) ? 1e300 : d;
    }
    out.ok = worst <= kCheckToleranceDb;
    out.deviation_db = worst;
  });
  return ladders[i][j];
}

}  // namespace

double AllPoleCharacteristicLossDb(AllPoleKind kind, std::int32_t order, double ap, double omega) {
  CheckOrder(order);
  CheckAp(ap);
  if (!(omega >= 0)) throw std::invalid_argument("the frequency must be 0 or positive");
  return kDbPerNeper * LogLoss(kind, order, ap, omega);
}

double AllPoleFlatLossDb(const AllPoleSpec& spec) {
  CheckOrder(spec.order);
  CheckAp(spec.ap);
  return kDbPerNeper * LogFlatLoss(spec);
}

double AllPoleIdealLossDb(const AllPoleSpec& spec, double omega) {
  return AllPoleFlatLossDb(spec) +
         AllPoleCharacteristicLossDb(spec.kind, spec.order, spec.ap, omega);
}

AllPolePrototype AllPoleLowPass(const AllPoleSpec& spec) {
  CheckOrder(spec.order);
  CheckAp(spec.ap);
  const std::int32_t n = spec.order;
  const double flat_db = kDbPerNeper * LogFlatLoss(spec);
  const bool singly = spec.termination != Termination::RR;
  const double rho0 = singly ? 0.0 : std::abs(spec.load - 1) / (spec.load + 1);

  CheckForm(spec);
  AllPolePrototype out;
  out.flat_loss_db = flat_db;
  if (spec.kind == AllPoleKind::Bessel && rho0 == 0) {
    const BesselLadder& cached = CachedBessel(n, singly);
    if (!cached.ok) RefuseInaccurate();
    const double scale = std::sqrt(BesselScale(n, spec.ap * kLn10Over10));
    std::vector<double> g = cached.g;
    for (double& v : g)
      v *= scale;
    out.circuit = ToCircuit(Arrange(g, spec), spec);
    out.check_deviation_db = cached.deviation_db;
    return out;
  }

  std::vector<Complex> poles, zeros;
  const bool closed_form =
      !singly && (spec.kind == AllPoleKind::Butterworth || spec.kind == AllPoleKind::Chebyshev);
  if (!closed_form && !PolesAndZeros(spec.kind, n, spec.ap, rho0, poles, singly ? nullptr : &zeros))
    RefuseInaccurate();
  const CharacteristicLog characteristic(spec.kind, n, spec.ap);
  auto ideal = [&](double omega) { return flat_db + kDbPerNeper * characteristic(omega); };
  LadderShape shape;
  double deviation = std::numeric_limits<double>::infinity();
  auto accept = [&](const std::vector<double>& values) {
    if (values.size() != static_cast<std::size_t>(n)) return false;
    shape = Arrange(values, spec);
    deviation = CheckDeviation(shape, n, ideal);
    return deviation <= kCheckToleranceDb;
  };
  std::vector<double> g;
  bool ok = false;
  if (closed_form) {
    ok = accept(ClosedFormValues(spec.kind, n, spec.ap, rho0));
  } else {
    // In double from the source end first; where that misses, doubly
    // terminated from both ends, then in extended precision.
    all_pole::LadderValues(poles, zeros, rho0, g, false);
    ok = accept(g);
    if (!ok && !singly) ok = DoublyTerminatedValues(poles, zeros, rho0, false, g) && accept(g);
    if (!ok) {
      if (singly) {
        all_pole::LadderValues(poles, zeros, 0.0, g, true);
      } else if (!DoublyTerminatedValues(poles, zeros, rho0, true, g)) {
        g.clear();
      }
      ok = accept(g);
    }
  }
  if (!ok) RefuseInaccurate();
  out.check_deviation_db = deviation;
  out.circuit = ToCircuit(shape, spec);
  return out;
}

bool AllPoleFormReachesLoad(std::int32_t order, double load, bool dual) {
  return order % 2 != 0 || load == 1 || (dual ? load > 1 : load < 1);
}

std::vector<std::complex<double>> AllPolePoles(AllPoleKind kind, std::int32_t order, double ap) {
  CheckOrder(order);
  CheckAp(ap);
  std::vector<Complex> poles;
  if (!PolesAndZeros(kind, order, ap, 0.0, poles, nullptr)) RefuseInaccurate();
  return poles;
}

std::vector<std::complex<double>> BesselDelayPoles(std::int32_t order) {
  CheckOrder(order);
  return all_pole::Bessel(order).poles;
}

std::vector<double> LegendrePolynomial(std::int32_t order) {
  CheckOrder(order);
  return all_pole::LegendreMonomial(order);
}

// ---------------------------------------------------------------------------
// Order figures.

namespace {

void CheckPositive(double v, const char* what) {
  if (!(v > 0) || !std::isfinite(v))
    throw std::invalid_argument(std::string(what) + " must be above 0");
}
void CheckSelectivity(double ws) {
  if (!(ws > 1) || !std::isfinite(ws)) throw std::invalid_argument("Ws must be above 1");
}

double Finite(double v) {
  if (!std::isfinite(v)) RaiseFloatFault(FloatFault::Overflow);
  return v;
}

// The ω ≥ 0 at which the characteristic's ln power ratio equals `target`
// (above its value at ω = 1), by bisection on ln ω with a secant step.
double SolveOmega(AllPoleKind kind, std::int32_t n, double ap, double target) {
  const CharacteristicLog characteristic(kind, n, ap);
  auto f = [&](double t) { return characteristic(std::exp(t)) - target; };
  double lo = 0, hi = 1;
  while (f(hi) < 0) {
    lo = hi;
    hi *= 2;
    if (hi > 1e4) RaiseFloatFault(FloatFault::Overflow);
  }
  double flo = f(lo), fhi = f(hi);
  for (int iteration = 0; iteration < 200 && hi - lo > 1e-15 * std::max(1.0, hi); ++iteration) {
    double mid = lo - flo * (hi - lo) / (fhi - flo);
    if (!(mid > lo && mid < hi) || iteration % 3 == 2) mid = (lo + hi) / 2;
    const double fm = f(mid);
    if (fm < 0) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
      fhi = fm;
    }
  }
  return Finite(std::exp((lo + hi) / 2));
}

// Whether Bessel order n reaches As at ws, decided as AllPoleAsReached's
// loss decides it. The upper bounds of ln y₀ that Newton's iteration passes
// on its way to the root bound the loss at ws from above: an order that a
// bound leaves short of As by a clear margin (1e-9, far above the roundings
// of either) is passed over after a step or two, without the root.
bool BesselReaches(std::int32_t n, double ap, double as, double ws) {
  bool falls_short = false;
  const double t = BesselLogScale(n, ap * kLn10Over10, [&](double y) {
    falls_short = kDbPerNeper * BesselLogLoss(n, y, ws) < as * (1 - 1e-9);
    return !falls_short;
  });
  if (falls_short) return false;
  return Finite(kDbPerNeper * BesselLogLoss(n, std::exp(t), ws)) >= as * (1 - 1e-12);
}

}  // namespace

double AllPoleAsReached(AllPoleKind kind, double ap, std::int32_t order, double ws) {
  CheckOrder(order);
  CheckAp(ap);
  CheckSelectivity(ws);
  return Finite(kDbPerNeper * LogLoss(kind, order, ap, ws));
}

std::int32_t AllPoleOrder(AllPoleKind kind, double ap, double as, double ws) {
  CheckAp(ap);
  CheckPositive(as, "As");
  CheckSelectivity(ws);
  // The loss of order n rises by at most 20·n dB per decade (its power
  // ratio is a polynomial of degree n in ω² with coefficients of one sign
  // beyond its passband), so an order that cannot reach As from Ap at ws
  // is passed over without its loss.
  const double decades = std::log10(ws);
  for (std::int32_t n = 1; n <= kAllPoleMaxOrder; ++n) {
    if (kind == AllPoleKind::Bessel) {
      if (ap + 20.0 * n * decades >= as * (1 - 1e-9) && BesselReaches(n, ap, as, ws)) return n;
      continue;
    }
    if (AllPoleAsReached(kind, ap, n, ws) >= as * (1 - 1e-12)) return n;
  }
  throw std::invalid_argument("the stopband needs an order above " +
                              std::to_string(kAllPoleMaxOrder) +
                              ", the highest the all-pole prototypes hold");
}

double AllPoleWsNeeded(AllPoleKind kind, double ap, double as, std::int32_t order) {
  CheckOrder(order);
  CheckAp(ap);
  CheckPositive(as, "As");
  if (!(as > ap)) throw std::invalid_argument("As must be above Ap");
  if (kind == AllPoleKind::Bessel) {
    // P(y₀ ω²) = 10^(As/10) at ω² = y_s/y₀.
    return Finite(
        std::sqrt(BesselScale(order, as * kLn10Over10) / BesselScale(order, ap * kLn10Over10)));
  }
  return SolveOmega(kind, order, ap, as * kLn10Over10);
}

double AllPoleApResult(AllPoleKind kind, double as, double ws, std::int32_t order) {
  CheckOrder(order);
  CheckPositive(as, "As");
  CheckSelectivity(ws);
  double log_power = 0;  // ln 10^(Ap/10)
  if (kind == AllPoleKind::Bessel) {
    // P(y₀ ws²) = 10^(As/10) fixes y₀; Ap is then 10·log10 P(y₀).
    const double ys = BesselScale(order, as * kLn10Over10);
    log_power = all_pole::PositivePolynomialLog(all_pole::Bessel(order).power, ys / (ws * ws));
  } else {
    // ε² = (10^(As/10) − 1)/F(ws)².
    log_power = Softplus(LogEpsilonSquared(as) - LogF2(kind, order, ws));
  }
  return Finite(kDbPerNeper * log_power);
}

}  // namespace quarnel
