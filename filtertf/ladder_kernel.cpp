// The SIMD loss kernel. Highway compiles the part between
// HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE once per instruction set
// (this file includes itself through foreach_target.h); the rest is
// compiled once (HWY_ONCE) and calls the best of them for the processor.
#include "filtertf/ladder_kernel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Targets that the kernel leaves out: SSSE3 (a processor without SSE4 takes
// the portable code) and the scalable vectors, whose registers cannot be
// held in the arrays that the cascade keeps.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filtertf/ladder_kernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quarnel::kernel {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<double, kGroupLanes>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;

// Where a matrix entry is rescaled (looked at every 16 arms): well inside
// the double range, so that the arms between two looks do not overflow it
// at any frequency of use. Where they do, |n|² comes out infinite or NaN,
// and that lane takes the careful path.
constexpr double kHigh = 0x1p200;
// Between these |n|² is an ordinary double; beyond, the careful path.
constexpr double kNormLow = 0x1p-1000;
constexpr double kNormHigh = 0x1p1000;

// f(0), f(1), …, f(U − 1) with constant indices, so that arrays of vectors
// indexed by them stay in registers.
template <int U, class F>
HWY_INLINE void Unrolled(F&& f) {
  [&]<int... u>(std::integer_sequence<int, u...>) {
    (f(std::integral_constant<int, u>()), ...);
  }
  (std::make_integer_sequence<int, U>());
}

// The parts of one arm in the lanes of one vector: values and reciprocals.
struct ArmParts {
  V value[4];
  V inverse[4];
};

template <ArmKind K>
HWY_INLINE ArmParts LoadParts(const double* first, std::size_t offset) {
  const D d;
  ArmParts p;
  constexpr std::size_t n = KindParts(K).size();
  for (std::size_t i = 0; i < n; ++i) {
    p.value[i] = hn::LoadU(d, first + 2 * i * kGroupLanes + offset);
    p.inverse[i] = hn::LoadU(d, first + (2 * i + 1) * kGroupLanes + offset);
  }
  return p;
}

// The terminations: n = A + B·gl + rn·(C + D·gl) is Vs/V2.
struct Terms {
  V gl, rn, kd;  // kd = rn·gl
};

// ---- Lossless: real arithmetic ----

// A = a, B = jb, C = jc, D = d.
struct RealChain {
  V a, b, c, d;
};

// An immittance jx is carried as x.
struct RealOps {
  using Imm = V;
  using Chain = RealChain;
  V w, iw;  // ω and 1/ω

  HWY_INLINE V ZL(const ArmParts& p, int i) const { return hn::Mul(w, p.value[i]); }
  HWY_INLINE V YL(const ArmParts& p, int i) const { return hn::Neg(hn::Mul(iw, p.inverse[i])); }
  HWY_INLINE V ZC(const ArmParts& p, int i) const { return hn::Neg(hn::Mul(iw, p.inverse[i])); }
  HWY_INLINE V YC(const ArmParts& p, int i) const { return hn::Mul(w, p.value[i]); }
  static HWY_INLINE V Sum(V x, V y) { return hn::Add(x, y); }
  // 1/(jx) = j·(−1/x)
  static HWY_INLINE V Inverse(V x) { return hn::Div(hn::Set(D(), -1.0), x); }

  static HWY_INLINE Chain Identity() {
    const D d;
    return {hn::Set(d, 1.0), hn::Zero(d), hn::Zero(d), hn::Set(d, 1.0)};
  }
  // M·[[1, jx], [0, 1]]
  static HWY_INLINE void Series(Chain& m, V x) {
    m.b = hn::MulAdd(m.a, x, m.b);
    m.d = hn::NegMulAdd(m.c, x, m.d);
  }
  // M·[[1, 0], [jy, 1]]
  static HWY_INLINE void Shunt(Chain& m, V y) {
    m.a = hn::NegMulAdd(m.b, y, m.a);
    m.c = hn::MulAdd(m.d, y, m.c);
  }
  static HWY_INLINE V Largest(const Chain& m) {
    return hn::Max(hn::Max(hn::Abs(m.a), hn::Abs(m.b)), hn::Max(hn::Abs(m.c), hn::Abs(m.d)));
  }
  static HWY_INLINE void Scale(Chain& m, V f) {
    m.a = hn::Mul(m.a, f);
    m.b = hn::Mul(m.b, f);
    m.c = hn::Mul(m.c, f);
    m.d = hn::Mul(m.d, f);
  }
  // |n|²: n = (a + kd·d) + j(gl·b + rn·c).
  static HWY_INLINE V Norm(const Chain& m, const Terms& t) {
    const V re = hn::MulAdd(t.kd, m.d, m.a);
    const V im = hn::MulAdd(t.rn, m.c, hn::Mul(t.gl, m.b));
    return hn::MulAdd(re, re, hn::Mul(im, im));
  }
};

// ---- Lossy: complex arithmetic ----

struct Complex {
  V re, im;
};

struct ComplexChain {
  V ar, ai, br, bi, cr, ci, dr, di;
};

// With k = 1/Q + j: ZL = ωL·kl, YC = ωC·kc, and the reciprocals
// YL = (1/ω)(1/L)/kl, ZC = (1/ω)(1/C)/kc. The constants are taken from
// memory where they are used (a broadcast operand costs nothing), which
// leaves the registers to the chains.
struct ComplexOps {
  using Imm = Complex;
  using Chain = ComplexChain;
  V w, iw;
  const KernelConstants* k;

  static HWY_INLINE V Of(const double& x) { return hn::Set(D(), x); }
  HWY_INLINE Complex ZL(const ArmParts& p, int i) const {
    const V t = hn::Mul(w, p.value[i]);
    return {hn::Mul(t, Of(k->l_loss)), t};
  }
  HWY_INLINE Complex YL(const ArmParts& p, int i) const {
    const V t = hn::Mul(iw, p.inverse[i]);
    return {hn::Mul(t, Of(k->l_inverse_re)), hn::Mul(t, Of(k->l_inverse_im))};
  }
  HWY_INLINE Complex ZC(const ArmParts& p, int i) const {
    const V t = hn::Mul(iw, p.inverse[i]);
    return {hn::Mul(t, Of(k->c_inverse_re)), hn::Mul(t, Of(k->c_inverse_im))};
  }
  HWY_INLINE Complex YC(const ArmParts& p, int i) const {
    const V t = hn::Mul(w, p.value[i]);
    return {hn::Mul(t, Of(k->c_loss)), t};
  }
  static HWY_INLINE Complex Sum(const Complex& x, const Complex& y) {
    return {hn::Add(x.re, y.re), hn::Add(x.im, y.im)};
  }
  static HWY_INLINE Complex Inverse(const Complex& x) {
    const V r = hn::Div(hn::Set(D(), 1.0), hn::MulAdd(x.re, x.re, hn::Mul(x.im, x.im)));
    return {hn::Mul(x.re, r), hn::Neg(hn::Mul(x.im, r))};
  }

  static HWY_INLINE Chain Identity() {
    const D d;
    const V one = hn::Set(d, 1.0);
    const V zero = hn::Zero(d);
    return {one, zero, zero, zero, zero, zero, one, zero};
  }
  // x += y·v
  static HWY_INLINE void MulAddTo(V& xr, V& xi, V yr, V yi, const Complex& v) {
    xr = hn::NegMulAdd(yi, v.im, hn::MulAdd(yr, v.re, xr));
    xi = hn::MulAdd(yi, v.re, hn::MulAdd(yr, v.im, xi));
  }
  static HWY_INLINE void Series(Chain& m, const Complex& z) {
    MulAddTo(m.br, m.bi, m.ar, m.ai, z);
    MulAddTo(m.dr, m.di, m.cr, m.ci, z);
  }
  static HWY_INLINE void Shunt(Chain& m, const Complex& y) {
    MulAddTo(m.ar, m.ai, m.br, m.bi, y);
    MulAddTo(m.cr, m.ci, m.dr, m.di, y);
  }
  static HWY_INLINE V Largest(const Chain& m) {
    const V ab =
        hn::Max(hn::Max(hn::Abs(m.ar), hn::Abs(m.ai)), hn::Max(hn::Abs(m.br), hn::Abs(m.bi)));
    const V cd =
        hn::Max(hn::Max(hn::Abs(m.cr), hn::Abs(m.ci)), hn::Max(hn::Abs(m.dr), hn::Abs(m.di)));
    return hn::Max(ab, cd);
  }
  static HWY_INLINE void Scale(Chain& m, V f) {
    for (V* x : {&m.ar, &m.ai, &m.br, &m.bi, &m.cr, &m.ci, &m.dr, &m.di})
      *x = hn::Mul(*x, f);
  }
  static HWY_INLINE V Norm(const Chain& m, const Terms& t) {
    const V re = hn::MulAdd(t.kd, m.dr, hn::MulAdd(t.rn, m.cr, hn::MulAdd(t.gl, m.br, m.ar)));
    const V im = hn::MulAdd(t.kd, m.di, hn::MulAdd(t.rn, m.ci, hn::MulAdd(t.gl, m.bi, m.ai)));
    return hn::MulAdd(re, re, hn::Mul(im, im));
  }
};

// ---- The arms ----

// The normalized immittance of an arm of kind K: its impedance over r0 in
// the line (series), its admittance times r0 to ground (shunt), from the
// immittances of its parts (their index in KindParts) that `o` gives: ZL
// and YL of an inductor, ZC and YC of a capacitor, their Sum and Inverse.
// This is the one place that knows what an arm of each kind is made of; the
// SIMD paths and the careful path all take it from here.
template <ArmKind K, bool kSeries, class Ops, class Parts>
HWY_INLINE typename Ops::Imm ArmImmittance(const Ops& o, const Parts& p) {
  if constexpr (K == ArmKind::Inductor) {
    if constexpr (kSeries)
      return o.ZL(p, 0);
    else
      return o.YL(p, 0);
  } else if constexpr (K == ArmKind::Capacitor) {
    if constexpr (kSeries)
      return o.ZC(p, 0);
    else
      return o.YC(p, 0);
  } else if constexpr (K == ArmKind::SeriesLC) {
    const auto z = Ops::Sum(o.ZL(p, 0), o.ZC(p, 1));
    if constexpr (kSeries)
      return z;
    else
      return Ops::Inverse(z);
  } else if constexpr (K == ArmKind::ParallelLC) {
    const auto y = Ops::Sum(o.YC(p, 1), o.YL(p, 0));
    if constexpr (kSeries)
      return Ops::Inverse(y);
    else
      return y;
  } else if constexpr (K == ArmKind::ResonatorsInParallel) {
    // The series LC (parts 0, 1) beside the parallel LC (parts 2, 3): the
    // admittances add.
    const auto y =
        Ops::Sum(Ops::Inverse(Ops::Sum(o.ZL(p, 0), o.ZC(p, 1))), Ops::Sum(o.YC(p, 3), o.YL(p, 2)));
    if constexpr (kSeries)
      return Ops::Inverse(y);
    else
      return y;
  } else {
    static_assert(K == ArmKind::ResonatorsInSeries);
    // The series LC after the parallel LC: the impedances add.
    const auto z =
        Ops::Sum(Ops::Sum(o.ZL(p, 0), o.ZC(p, 1)), Ops::Inverse(Ops::Sum(o.YC(p, 3), o.YL(p, 2))));
    if constexpr (kSeries)
      return z;
    else
      return Ops::Inverse(z);
  }
}

// f(kind, series) with the arm's kind and place as constants.
template <class F>
HWY_INLINE void WithArm(const KernelArm& arm, F&& f) {
  const auto placed = [&](auto kind) {
    if (arm.series)
      f(kind, std::true_type());
    else
      f(kind, std::false_type());
  };
  switch (arm.kind) {
    case ArmKind::Inductor:
      return placed(std::integral_constant<ArmKind, ArmKind::Inductor>());
    case ArmKind::Capacitor:
      return placed(std::integral_constant<ArmKind, ArmKind::Capacitor>());
    case ArmKind::SeriesLC:
      return placed(std::integral_constant<ArmKind, ArmKind::SeriesLC>());
    case ArmKind::ParallelLC:
      return placed(std::integral_constant<ArmKind, ArmKind::ParallelLC>());
    case ArmKind::ResonatorsInParallel:
      return placed(std::integral_constant<ArmKind, ArmKind::ResonatorsInParallel>());
    case ArmKind::ResonatorsInSeries:
      return placed(std::integral_constant<ArmKind, ArmKind::ResonatorsInSeries>());
  }
}

template <ArmKind K, bool kSeries, class Ops, int U>
HWY_INLINE void ArmStep(const Ops (&ops)[U], typename Ops::Chain (&m)[U], const double* parts,
                        std::size_t offset) {
  const ArmParts p = LoadParts<K>(parts, offset);
  Unrolled<U>([&](auto u) {
    const auto v = ArmImmittance<K, kSeries>(ops[u], p);
    if constexpr (kSeries)
      Ops::Series(m[u], v);
    else
      Ops::Shunt(m[u], v);
  });
}

// Divides the lanes with an entry above kHigh by a power of 2 (exactly),
// adding it to their exponent e.
template <class Ops>
HWY_INLINE void Rescale(typename Ops::Chain& m, VI& e) {
  const D d;
  const DI di;
  const V largest = Ops::Largest(m);
  const auto big = hn::Gt(largest, hn::Set(d, kHigh));
  if (HWY_LIKELY(hn::AllFalse(d, big))) return;
  // largest = f·2^k with 0.5 ≤ f < 1: its biased exponent is k + 1022.
  const VI k = hn::Sub(hn::ShiftRight<52>(hn::BitCast(di, largest)), hn::Set(di, 1022));
  const V scale = hn::BitCast(d, hn::ShiftLeft<52>(hn::Sub(hn::Set(di, 1023), k)));
  Ops::Scale(m, hn::IfThenElse(big, scale, hn::Set(d, 1.0)));
  e = hn::Add(e, hn::IfThenElseZero(hn::RebindMask(di, big), k));
}

template <class Ops, int U>
HWY_INLINE void Cascade(const KernelConstants& k, const double* group, std::size_t offset,
                        const Ops (&ops)[U], typename Ops::Chain (&m)[U], VI (&e)[U]) {
  for (int i = 0; i < k.arm_count; ++i) {
    const KernelArm& arm = k.arms[i];
    const double* parts = group + 2 * kGroupLanes * static_cast<std::size_t>(arm.first_part);
    WithArm(arm, [&](auto kind, auto series) {
      ArmStep<decltype(kind)::value, decltype(series)::value>(ops, m, parts, offset);
    });
    if ((i & 15) == 15) Unrolled<U>([&](auto u) { Rescale<Ops>(m[u], e[u]); });
  }
}

// ---- The careful path ----
//
// One circuit at one frequency in std::complex, with a division that
// avoids overflow, the limit of an infinite immittance, and a rescale after
// every arm: for the lanes that the vectors cannot hold, and for the chain
// matrix of S-parameters.

using Scalar = std::complex<double>;

bool Finite(const Scalar& z) {
  return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// 1 / b by the textbook formula, falling back on the library's careful
// division where |b|² leaves the double range or b is 0.
Scalar CarefulInverse(const Scalar& b) {
  const double n = b.real() * b.real() + b.imag() * b.imag();
  if (!(n > 0x1p-1000) || !(n < 0x1p1000)) return Scalar(1, 0) / b;
  return {b.real() / n, -b.imag() / n};
}

Scalar Mul(const Scalar& a, const Scalar& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

struct CarefulParts {
  double value[4];
};

struct CarefulOps {
  using Imm = Scalar;
  double w;
  Scalar kl, kc;  // 1/Q + j

  Scalar ZL(const CarefulParts& p, int i) const { return (w * p.value[i]) * kl; }
  Scalar YL(const CarefulParts& p, int i) const { return CarefulInverse(ZL(p, i)); }
  Scalar ZC(const CarefulParts& p, int i) const { return CarefulInverse(YC(p, i)); }
  Scalar YC(const CarefulParts& p, int i) const { return (w * p.value[i]) * kc; }
  static Scalar Sum(const Scalar& x, const Scalar& y) { return x + y; }
  static Scalar Inverse(const Scalar& x) { return CarefulInverse(x); }
};

void RescaleChain(ChainMatrix& c) {
  double largest = 0;
  for (const auto& row : c.m)
    for (const Scalar& z : row)
      largest = std::max({largest, std::fabs(z.real()), std::fabs(z.imag())});
  if (largest == 0 || !std::isfinite(largest)) return;
  int k = 0;
  std::frexp(largest, &k);
  for (auto& row : c.m)
    for (Scalar& z : row)
      z = {std::ldexp(z.real(), -k), std::ldexp(z.imag(), -k)};
  c.exponent += k;
}

// The chain matrix of the circuit's arms with normalized part values
// `values` (in draw order) at ω > 0.
ChainMatrix CarefulChain(const KernelConstants& k, const double* values, double omega) {
  const CarefulOps o{omega, Scalar(k.l_loss, 1), Scalar(k.c_loss, 1)};
  ChainMatrix c;
  c.m[0][0] = c.m[1][1] = 1;
  c.m[0][1] = c.m[1][0] = 0;
  for (int i = 0; i < k.arm_count; ++i) {
    const KernelArm& arm = k.arms[i];
    CarefulParts p{};
    const std::size_t parts = KindParts(arm.kind).size();
    for (std::size_t r = 0; r < parts; ++r)
      p.value[r] = values[static_cast<std::size_t>(arm.first_part) + r];
    Scalar v;
    WithArm(arm, [&](auto kind, auto series) {
      v = ArmImmittance<decltype(kind)::value, decltype(series)::value>(o, p);
    });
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
    if (largest > kHigh) RescaleChain(c);
  }
  return c;
}

void CarefulChainImpl(const KernelConstants& k, const double* values, double omega,
                      ChainMatrix* out) {
  *out = CarefulChain(k, values, omega);
}

// The key of lane `lane` of a group by the careful path.
LossKey CarefulKey(const KernelConstants& k, const double* group, std::size_t lane, double omega) {
  thread_local std::vector<double> values;
  values.clear();
  for (int i = 0; i < k.arm_count; ++i) {
    const KernelArm& arm = k.arms[i];
    for (std::size_t r = 0; r < KindParts(arm.kind).size(); ++r)
      values.push_back(
          group[2 * kGroupLanes * (static_cast<std::size_t>(arm.first_part) + r) + lane]);
  }
  const ChainMatrix c = CarefulChain(k, values.data(), omega);
  if (c.infinite) return kTransmissionZeroKey;
  const Scalar n = c.m[0][0] + c.m[0][1] * k.gl + k.rn * (c.m[1][0] + c.m[1][1] * k.gl);
  const double magnitude = std::abs(n);
  if (magnitude == 0 || !std::isfinite(magnitude)) return kTransmissionZeroKey;
  int e2 = 0;
  const double f = std::frexp(magnitude, &e2);  // |n| = f·2^e2
  return EncodeKey(f * f, e2 + c.exponent);
}

// The keys of one vector of lanes: an ordinary |n|² as its bits; lanes
// that were rescaled, and lanes whose |n|² left the double's comfortable
// range (an overflow, an infinite immittance), one by one.
template <class Ops>
HWY_INLINE void StoreKeys(const KernelConstants& k, const double* group, std::size_t offset,
                          const Ops& o, const typename Ops::Chain& m, VI e, const Terms& t,
                          LossKey* out) {
  const D d;
  const DI di;
  const V norm = Ops::Norm(m, t);
  hn::StoreU(hn::BitCast(di, norm), di, out);
  const auto usual =
      hn::And(hn::And(hn::Ge(norm, hn::Set(d, kNormLow)), hn::Le(norm, hn::Set(d, kNormHigh))),
              hn::RebindMask(d, hn::Eq(e, hn::Zero(di))));
  if (HWY_LIKELY(hn::AllTrue(d, usual))) return;
  const std::size_t n = hn::Lanes(d);
  double norms[kGroupLanes];
  std::int64_t exponents[kGroupLanes];
  double omegas[kGroupLanes];
  hn::StoreU(norm, d, norms);
  hn::StoreU(e, di, exponents);
  hn::StoreU(o.w, d, omegas);
  for (std::size_t i = 0; i < n; ++i) {
    if (norms[i] >= kNormLow && norms[i] <= kNormHigh) {
      out[i] = EncodeKey(norms[i], exponents[i]);
    } else {
      out[i] = CarefulKey(k, group, offset + i, omegas[i]);
    }
  }
}

template <class Ops>
HWY_INLINE Ops MakeOps(const KernelConstants& k);

template <>
HWY_INLINE RealOps MakeOps<RealOps>(const KernelConstants&) {
  const D d;
  RealOps o;
  o.w = o.iw = hn::Zero(d);
  return o;
}

template <>
HWY_INLINE ComplexOps MakeOps<ComplexOps>(const KernelConstants& k) {
  const D d;
  ComplexOps o;
  o.w = o.iw = hn::Zero(d);
  o.k = &k;
  return o;
}

HWY_INLINE Terms MakeTerms(const KernelConstants& k) {
  const D d;
  return {hn::Set(d, k.gl), hn::Set(d, k.rn), hn::Set(d, k.rn * k.gl)};
}

// U frequencies at once (each the same in every lane) for the lanes of
// one vector.
template <class Ops, int U>
HWY_INLINE void SweepChains(const KernelConstants& k, const Ops& base, const Terms& t,
                            const double* group, std::size_t offset, const double* omega,
                            const double* inv_omega, LossKey* keys, std::size_t stride) {
  const D d;
  const DI di;
  Ops ops[U];
  typename Ops::Chain m[U];
  VI e[U];
  Unrolled<U>([&](auto u) {
    ops[u] = base;
    ops[u].w = hn::Set(d, omega[u]);
    ops[u].iw = hn::Set(d, inv_omega[u]);
    m[u] = Ops::Identity();
    e[u] = hn::Zero(di);
  });
  Cascade<Ops, U>(k, group, offset, ops, m, e);
  Unrolled<U>([&](auto u) {
    StoreKeys<Ops>(k, group, offset, ops[u], m[u], e[u], t, keys + u * stride + offset);
  });
}

// How many frequencies go through the cascade together: enough to hide
// the latency of each arm's multiply-adds, few enough to stay in registers.
template <class Ops>
constexpr int ChainsAtOnce() {
  constexpr bool kWide = HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL;
  if constexpr (std::is_same_v<Ops, RealOps>) return kWide ? 4 : 2;
  return kWide ? 2 : 1;
}

template <class Ops>
void SweepWith(const KernelConstants& k, const double* group, const double* omega,
               const double* inv_omega, std::size_t count, LossKey* keys, std::size_t stride) {
  constexpr int U = ChainsAtOnce<Ops>();
  const D d;
  const Ops base = MakeOps<Ops>(k);
  const Terms t = MakeTerms(k);
  for (std::size_t offset = 0; offset < kGroupLanes; offset += hn::Lanes(d)) {
    std::size_t i = 0;
    for (; i + U <= count; i += U) {
      SweepChains<Ops, U>(k, base, t, group, offset, omega + i, inv_omega + i, keys + i * stride,
                          stride);
    }
    for (; i < count; ++i) {
      SweepChains<Ops, 1>(k, base, t, group, offset, omega + i, inv_omega + i, keys + i * stride,
                          stride);
    }
  }
}

void SweepKeysImpl(const KernelConstants& k, const double* group, const double* omega,
                   const double* inv_omega, std::size_t count, LossKey* keys, std::size_t stride) {
  if (k.lossy)
    SweepWith<ComplexOps>(k, group, omega, inv_omega, count, keys, stride);
  else
    SweepWith<RealOps>(k, group, omega, inv_omega, count, keys, stride);
}

template <class Ops>
void PointsWith(const KernelConstants& k, const double* group, const double* omega,
                const double* inv_omega, int lanes, LossKey* keys) {
  const D d;
  const DI di;
  const Ops base = MakeOps<Ops>(k);
  const Terms t = MakeTerms(k);
  for (std::size_t offset = 0; offset < static_cast<std::size_t>(lanes); offset += hn::Lanes(d)) {
    Ops ops[1] = {base};
    ops[0].w = hn::LoadU(d, omega + offset);
    ops[0].iw = hn::LoadU(d, inv_omega + offset);
    typename Ops::Chain m[1] = {Ops::Identity()};
    VI e[1] = {hn::Zero(di)};
    Cascade<Ops, 1>(k, group, offset, ops, m, e);
    StoreKeys<Ops>(k, group, offset, ops[0], m[0], e[0], t, keys + offset);
  }
}

void PointKeysImpl(const KernelConstants& k, const double* group, const double* omega,
                   const double* inv_omega, int lanes, LossKey* keys) {
  if (k.lossy)
    PointsWith<ComplexOps>(k, group, omega, inv_omega, lanes, keys);
  else
    PointsWith<RealOps>(k, group, omega, inv_omega, lanes, keys);
}

void LeastKeysImpl(const LossKey* keys, std::size_t rows, LossKey* least, std::int64_t* row) {
  const DI di;
  for (std::size_t offset = 0; offset < kGroupLanes; offset += hn::Lanes(di)) {
    VI best = hn::Set(di, std::numeric_limits<LossKey>::max());
    VI at = hn::Set(di, -1);
    for (std::size_t i = 0; i < rows; ++i) {
      const VI x = hn::LoadU(di, keys + i * kGroupLanes + offset);
      const auto lower = hn::Lt(x, best);
      best = hn::IfThenElse(lower, x, best);
      at = hn::IfThenElse(lower, hn::Set(di, static_cast<std::int64_t>(i)), at);
    }
    hn::StoreU(best, di, least + offset);
    hn::StoreU(at, di, row + offset);
  }
}

void KeyRangeImpl(const LossKey* keys, std::size_t n, LossKey* lo, LossKey* hi) {
  const DI di;
  const std::size_t lanes = hn::Lanes(di);
  VI low0 = hn::Set(di, std::numeric_limits<LossKey>::max());
  VI high0 = hn::Set(di, std::numeric_limits<LossKey>::min());
  VI low1 = low0;
  VI high1 = high0;
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    const VI x = hn::LoadU(di, keys + i);
    const VI y = hn::LoadU(di, keys + i + lanes);
    low0 = hn::Min(low0, x);
    high0 = hn::Max(high0, x);
    low1 = hn::Min(low1, y);
    high1 = hn::Max(high1, y);
  }
  LossKey l = hn::GetLane(hn::MinOfLanes(di, hn::Min(low0, low1)));
  LossKey h = hn::GetLane(hn::MaxOfLanes(di, hn::Max(high0, high1)));
  for (; i < n; ++i) {
    l = std::min(l, keys[i]);
    h = std::max(h, keys[i]);
  }
  *lo = l;
  *hi = h;
}

}  // namespace HWY_NAMESPACE
}  // namespace quarnel::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace quarnel {
namespace kernel {
namespace {

// ---- The instruction set ----
//
// Highway's own dispatch lives in libhwy.so, whose loading measures a timer
// for several milliseconds in every process that links it; the kernel asks
// the processor itself, for the features with which Highway compiles each
// target (set_macros-inl.h), and the operating system's support of the
// wider registers.
using Isa = InstructionSet;

#if HWY_ARCH_X86
Isa DetectIsa() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return Isa::Portable;
  const auto has = [](unsigned reg, int bit) { return ((reg >> bit) & 1u) != 0; };
  const bool sse4 = has(d, 26) && has(c, 9) && has(c, 19) && has(c, 20) && has(c, 1) &&
                    has(c, 25);  // SSE2, SSSE3, SSE4.1, SSE4.2, PCLMUL, AES
  if (!sse4) return Isa::Portable;
  const bool osxsave = has(c, 27);
  const bool avx_fma_f16c = has(c, 28) && has(c, 12) && has(c, 29);
  unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
  if (!__get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) || !osxsave || !avx_fma_f16c) return Isa::Sse4;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  const bool ymm = (xcr0_low & 0x6u) == 0x6u;
  const bool zmm = (xcr0_low & 0xE6u) == 0xE6u;
  if (!ymm || !has(b7, 3) || !has(b7, 5) || !has(b7, 8)) return Isa::Sse4;  // BMI, AVX2, BMI2
  if (zmm && has(b7, 16) && has(b7, 17) && has(b7, 30) && has(b7, 31))      // F, DQ, BW, VL
    return Isa::Avx512;
  return Isa::Avx2;
}
#else
Isa DetectIsa() {
  return Isa::Portable;
}
#endif

std::atomic<Isa> g_cap{Isa::Avx512};

Isa ChosenIsa() {
  static const Isa detected = DetectIsa();
  return std::min(detected, g_cap.load(std::memory_order_relaxed));
}

// `call` on the best compiled target that the processor runs.
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX3)
#define QUARNEL_ON_AVX3(call) \
  if (isa >= Isa::Avx512) return N_AVX3::call;
#else
#define QUARNEL_ON_AVX3(call)
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX2)
#define QUARNEL_ON_AVX2(call) \
  if (isa >= Isa::Avx2) return N_AVX2::call;
#else
#define QUARNEL_ON_AVX2(call)
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSE4)
#define QUARNEL_ON_SSE4(call) \
  if (isa >= Isa::Sse4) return N_SSE4::call;
#else
#define QUARNEL_ON_SSE4(call)
#endif
#define QUARNEL_KERNEL_DISPATCH(call) \
  const Isa isa = ChosenIsa();        \
  (void)isa;                          \
  QUARNEL_ON_AVX3(call)               \
  QUARNEL_ON_AVX2(call)               \
  QUARNEL_ON_SSE4(call)               \
  return HWY_STATIC_DISPATCH(call)

constexpr double kTenLog10Of2 = 3.0102999566398120;
constexpr std::int64_t kSignificand = (std::int64_t{1} << 52) - 1;
// The wide keys keep 35 bits of the significand and 2^17 exponents.
constexpr int kWideDropped = 17;
constexpr std::int64_t kWideExponents = std::int64_t{1} << 17;

// The key of s·2^(biased − 1023) with 1 ≤ s < 2 given by its significand
// bits.
LossKey KeyOfParts(std::int64_t biased, std::int64_t significand) {
  if (biased < 1) return 1;  // no passive ladder transmits this much
  if (biased <= 2046) return (biased << 52) | significand;
  const std::int64_t beyond = biased - 2047;
  if (beyond >= kWideExponents) return kTransmissionZeroKey - 1;
  return kWideKeyBase + (beyond << (52 - kWideDropped)) + (significand >> kWideDropped);
}

}  // namespace

LossKey EncodeKey(double norm, std::int64_t e) {
  const std::int64_t bits = std::bit_cast<std::int64_t>(norm);
  std::int64_t biased = bits >> 52;
  std::int64_t significand = bits & kSignificand;
  if (biased == 0) {
    // Subnormal: bring the leading bit up.
    int k = 0;
    const double f = std::frexp(norm, &k);  // norm = f·2^k, 0.5 ≤ f < 1
    const std::int64_t fb = std::bit_cast<std::int64_t>(2 * f);
    biased = k - 1 + 1023;
    significand = fb & kSignificand;
  }
  return KeyOfParts(biased + 2 * e, significand);
}

double PartValue(const Arm& arm, std::size_t index) {
  switch (index) {
    case 0:
      return HasInductor(arm.kind) ? arm.inductance : arm.capacitance;
    case 1:
      return arm.capacitance;
    case 2:
      return arm.inductance2;
    default:
      return arm.capacitance2;
  }
}

LadderKernel::LadderKernel(const LadderCircuit& circuit) {
  const double rs = circuit.source_resistance;
  if (!(rs > 0) && !circuit.load_resistance)
    throw std::invalid_argument("a ladder needs a source or a load resistance");
  Init(circuit, rs > 0 ? rs : *circuit.load_resistance);
}

LadderKernel::LadderKernel(const LadderCircuit& circuit, double r0) {
  Init(circuit, r0);
}

void LadderKernel::Init(const LadderCircuit& circuit, double r0) {
  const double rs = circuit.source_resistance;
  const bool resistive_source = rs > 0;
  r0_ = r0;
  if (!(r0_ > 0) || !std::isfinite(r0_))
    throw std::invalid_argument("the terminating resistances must be positive");
  KernelConstants& k = constants_;
  k.gl = circuit.load_resistance ? r0_ / *circuit.load_resistance : 0.0;
  k.rn = rs / r0_;
  offset_db_ = resistive_source && circuit.load_resistance
                   ? 10.0 * (std::log10(4.0) + std::log10(k.gl) + std::log10(k.rn))
                   : 0.0;
  k.lossy = HasLosses(circuit);
  const auto inverse = [](double loss, double& re, double& im) {
    // 1/(loss + j) = (loss − j)/(loss² + 1)
    const double n = loss * loss + 1;
    re = loss / n;
    im = -1 / n;
  };
  k.l_loss = 1.0 / circuit.inductor_q;
  k.c_loss = 1.0 / circuit.capacitor_q;
  inverse(k.l_loss, k.l_inverse_re, k.l_inverse_im);
  inverse(k.c_loss, k.c_inverse_re, k.c_inverse_im);
  for (std::size_t a = 0; a < circuit.arms.size(); ++a) {
    const Arm& arm = circuit.arms[a];
    arms_.push_back(
        {arm.kind, arm.placement == ArmPlacement::Series, static_cast<int>(part_roles_.size())});
    const std::span<const PartRole> roles = KindParts(arm.kind);
    for (std::size_t i = 0; i < roles.size(); ++i) {
      const PartRole role = roles[i];
      part_roles_.push_back(role);
      part_arms_.push_back(a);
      const double v = PartValue(arm, i);
      nominal_.push_back(role == PartRole::Inductance ? v / r0_ : v * r0_);
    }
  }
  Link();
}

LadderKernel::LadderKernel(const LadderKernel& other)
    : arms_(other.arms_),
      part_roles_(other.part_roles_),
      part_arms_(other.part_arms_),
      nominal_(other.nominal_),
      constants_(other.constants_),
      r0_(other.r0_),
      offset_db_(other.offset_db_) {
  Link();
}

LadderKernel& LadderKernel::operator=(const LadderKernel& other) {
  if (this != &other) {
    arms_ = other.arms_;
    part_roles_ = other.part_roles_;
    part_arms_ = other.part_arms_;
    nominal_ = other.nominal_;
    constants_ = other.constants_;
    r0_ = other.r0_;
    offset_db_ = other.offset_db_;
    Link();
  }
  return *this;
}

void LadderKernel::Link() {
  constants_.arms = arms_.data();
  constants_.arm_count = static_cast<int>(arms_.size());
}

double LadderKernel::Normalization(PartRole role) const {
  return role == PartRole::Inductance ? 1 / r0_ : r0_;
}

void LadderKernel::SetLane(double* group, int lane, const double* parts) const {
  const std::size_t l = static_cast<std::size_t>(lane);
  for (std::size_t p = 0; p < part_roles_.size(); ++p) {
    group[2 * kGroupLanes * p + l] = parts[p];
    group[(2 * p + 1) * kGroupLanes + l] = 1.0 / parts[p];
  }
}

void LadderKernel::SetLane(double* group, int lane, std::span<const double> parts) const {
  SetLane(group, lane, parts.data());
}

void LadderKernel::FillNominal(double* group) const {
  for (int lane = 0; lane < kGroupLanes; ++lane)
    SetLane(group, lane, nominal_.data());
}

void LadderKernel::SweepKeys(const double* group, std::span<const double> omega,
                             std::span<const double> inv_omega, LossKey* keys,
                             std::size_t stride) const {
  QUARNEL_KERNEL_DISPATCH(
      SweepKeysImpl(constants_, group, omega.data(), inv_omega.data(), omega.size(), keys, stride));
}

void LadderKernel::PointKeys(const double* group, const double* omega, const double* inv_omega,
                             int lanes, LossKey* keys) const {
  QUARNEL_KERNEL_DISPATCH(PointKeysImpl(constants_, group, omega, inv_omega, lanes, keys));
}

InstructionSet ActiveInstructionSet() {
  // What the dispatch below picks: the best compiled target at or below the
  // chosen one.
  const Isa isa = ChosenIsa();
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX3)
  if (isa >= Isa::Avx512) return Isa::Avx512;
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX2)
  if (isa >= Isa::Avx2) return Isa::Avx2;
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSE4)
  if (isa >= Isa::Sse4) return Isa::Sse4;
#endif
  return Isa::Portable;
}

InstructionSet LimitInstructionSet(InstructionSet most) {
  g_cap.store(most, std::memory_order_relaxed);
  return ActiveInstructionSet();
}

const char* InstructionSetName(InstructionSet isa) {
  switch (isa) {
    case Isa::Portable:
      return "portable";
    case Isa::Sse4:
      return "SSE4";
    case Isa::Avx2:
      return "AVX2";
    case Isa::Avx512:
      return "AVX-512";
  }
  return "";
}

void LeastKeys(const LossKey* keys, std::size_t rows, LossKey* least, std::int64_t* row) {
  QUARNEL_KERNEL_DISPATCH(LeastKeysImpl(keys, rows, least, row));
}

void KeyRange(std::span<const LossKey> keys, LossKey& lo, LossKey& hi) {
  QUARNEL_KERNEL_DISPATCH(KeyRangeImpl(keys.data(), keys.size(), &lo, &hi));
}

ChainMatrix LadderKernel::CarefulChain(std::span<const double> values, double omega) const {
  // Scalar code: the same on every target.
  ChainMatrix c;
  HWY_STATIC_DISPATCH(CarefulChainImpl)(constants_, values.data(), omega, &c);
  return c;
}

double LadderKernel::LossDb(LossKey key) const {
  if (key == kTransmissionZeroKey) return std::numeric_limits<double>::infinity();
  std::int64_t biased = 0;
  std::int64_t significand = 0;
  if (key >= kWideKeyBase) {
    const std::int64_t x = key - kWideKeyBase;
    biased = 2047 + (x >> (52 - kWideDropped));
    significand = (x & ((std::int64_t{1} << (52 - kWideDropped)) - 1)) << kWideDropped;
  } else {
    biased = key >> 52;
    significand = key & kSignificand;
  }
  const double s = std::bit_cast<double>((std::int64_t{1023} << 52) | significand);  // [1, 2)
  return 10.0 * std::log10(s) + static_cast<double>(biased - 1023) * kTenLog10Of2 - offset_db_;
}

LossKey LadderKernel::KeyOfLossDb(double loss_db) const {
  if (std::isinf(loss_db) && loss_db > 0) return kTransmissionZeroKey;
  const double log2_norm = (loss_db + offset_db_) / kTenLog10Of2;
  const double whole = std::floor(log2_norm);
  const double s = std::clamp(std::exp2(log2_norm - whole), 1.0, std::nextafter(2.0, 1.0));
  return KeyOfParts(static_cast<std::int64_t>(whole) + 1023,
                    std::bit_cast<std::int64_t>(s) & kSignificand);
}

}  // namespace kernel
}  // namespace quarnel

#endif  // HWY_ONCE
