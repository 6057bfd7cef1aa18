// Every ladder of the elliptic, Bessel and Legendre approximations, and of
// the all-pole ones with a load of their own, designed as the design entry
// point designs it and analysed as a circuit, against the ideal loss of its
// characteristic function through the form's frequency mapping: every form,
// termination, dual and order 1 to 20, with Ap, Ws, the load, Z and the
// frequencies drawn at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "filtertf/all_pole.h"
#include "filtertf/elliptic.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_design.h"

namespace quarnel {
namespace {

constexpr double kToleranceDb = 1e-6;
constexpr double kCeilingDb = 100;
constexpr std::int32_t kHighestOrder = 20;
// The attenuation below which an elliptic ladder may be unrealizable: the
// odd ones at Ws very near 1 with a tiny Ap, the singly terminated even
// ones (type B) up to some 40 dB.
constexpr double kRefusableAsDb = 40;

struct Approximation {
  const char* name;
  Characteristic characteristic;
  bool load;  // R-R with a load resistance of its own
};

const Approximation kApproximations[] = {
    {"elliptic", Characteristic::Elliptic, false},
    {"Bessel", Characteristic::Bessel, false},
    {"Legendre", Characteristic::Legendre, false},
    {"W-W with a load", Characteristic::WW, true},
    {"T-W with a load", Characteristic::TW, true},
    {"Bessel with a load", Characteristic::Bessel, true},
    {"Legendre with a load", Characteristic::Legendre, true},
};

AllPoleKind KindOf(Characteristic c) {
  switch (c) {
    case Characteristic::WW:
      return AllPoleKind::Butterworth;
    case Characteristic::TW:
      return AllPoleKind::Chebyshev;
    case Characteristic::Legendre:
      return AllPoleKind::Legendre;
    default:
      return AllPoleKind::Bessel;
  }
}

// The prototype frequency of f (Hz) in the form, in long double.
long double PrototypeOmega(FilterForm form, long double fc, long double fb, long double f) {
  switch (form) {
    case FilterForm::LPF:
      return f / fc;
    case FilterForm::HPF:
      return std::isinf(f) ? 0.0L : fc / f;
    case FilterForm::BPF:
      return std::fabs(f * f - fc * fc) / (f * fb);
    case FilterForm::BEF:
      if (std::isinf(f)) return 0.0L;
      return f * fb / std::fabs(fc * fc - f * f);
  }
  return 0;
}

// The frequencies (Hz) of the form at prototype frequency ω: one for LPF and
// HPF, one on either side of the centre for BPF and BEF.
std::vector<double> FrequenciesAt(FilterForm form, long double fc, long double fb, long double w) {
  switch (form) {
    case FilterForm::LPF:
      return {static_cast<double>(w * fc)};
    case FilterForm::HPF:
      return {w == 0 ? INFINITY : static_cast<double>(fc / w)};
    case FilterForm::BPF: {
      const long double upper = (w * fb + std::sqrt(w * w * fb * fb + 4 * fc * fc)) / 2;
      return {static_cast<double>(fc * fc / upper), static_cast<double>(upper)};
    }
    case FilterForm::BEF: {
      if (w == 0) return {0.0, INFINITY};
      const long double root = std::sqrt(fb * fb + 4 * fc * fc * w * w);
      return {static_cast<double>(2 * fc * fc * w / (fb + root)),
              static_cast<double>((fb + root) / (2 * w))};
    }
  }
  return {};
}

// The ideal loss of a design at prototype frequency ω, from its
// characteristic function: the elliptic one (the even orders of R-R of
// type C, the others of type B), or the all-pole one with its flat loss.
class IdealLoss {
 public:
  IdealLoss(const FilterSpec& spec, std::int32_t n, double load_ratio, bool dual) : spec_(spec) {
    if (spec.characteristic == Characteristic::Elliptic) {
      elliptic_ = EllipticDesign(
          n, spec.ap, spec.ws,
          spec.termination == Termination::RR ? EllipticEvenType::C : EllipticEvenType::B);
    } else {
      all_pole_ = {KindOf(spec.characteristic), n, spec.ap, spec.termination, load_ratio, dual};
    }
  }

  double operator()(double omega) const {
    if (spec_.characteristic == Characteristic::Elliptic)
      return EllipticIdealLossDb(elliptic_, spec_.termination, omega);
    return AllPoleIdealLossDb(all_pole_, omega);
  }

  // Prototype frequencies where the loss turns: the transmission zeros'
  // surroundings, the ripple peaks and the stopband minima.
  std::vector<double> Landmarks() const {
    std::vector<double> w;
    for (double z : elliptic_.transmission_zeros)
      for (double d : {1e-3, 1e-5, 1e-7})
        w.insert(w.end(), {z * (1 - d), z * (1 + d)});
    for (const std::vector<double>* v :
         {&elliptic_.ripple_peaks, &elliptic_.stopband_minima, &elliptic_.reflection_zeros})
      w.insert(w.end(), v->begin(), v->end());
    return w;
  }

 private:
  FilterSpec spec_;
  EllipticCharacteristic elliptic_;
  AllPoleSpec all_pole_;
};

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  double Uniform(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(engine_);
  }
  double LogUniform(double a, double b) { return std::exp(Uniform(std::log(a), std::log(b))); }
  bool Coin() { return Uniform(0, 1) < 0.5; }

 private:
  std::mt19937_64 engine_;
};

// The load of an all-pole ladder (over the source) that its order and form
// reach: an even order ends in r ≥ 1 starting in series (dual), r ≤ 1 to
// ground; an even T-W order outside (r₀, 1/r₀).
double ReachableLoad(Random& random, const FilterSpec& spec, std::int32_t n, bool& dual) {
  double r = random.LogUniform(0.1, 10);
  if (spec.characteristic == Characteristic::TW && n % 2 == 0) {
    const double e = std::sqrt(std::expm1(spec.ap * std::log(10.0) / 10));
    const double r0 = (std::sqrt(1 + e * e) - e) * (std::sqrt(1 + e * e) - e);
    if (r > r0 && r < 1 / r0) r = r0 * random.LogUniform(0.2, 1);
    if (random.Coin()) r = 1 / r;
  }
  if (n % 2 == 0) dual = r > 1;
  return r;
}

struct Worst {
  double deviation_db = 0;
  std::string where;
  int designs = 0;
  int points = 0;
  int refused = 0;
};

TEST(ApproximationLadders, EveryListedLadderHasTheIdealLossOfItsCharacteristic) {
  Random random(0x5EED0019);
  std::map<std::string, Worst> worst;
  for (const Approximation& a : kApproximations) {
    for (FilterForm form : {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF}) {
      for (Termination termination : {Termination::RR, Termination::RI, Termination::ZeroR}) {
        if (a.load && termination != Termination::RR) continue;
        for (bool dual : {false, true}) {
          if (dual && termination != Termination::RR) continue;
          for (std::int32_t n = 1; n <= kHighestOrder; ++n) {
            FilterSpec spec;
            spec.filter_form = form;
            spec.characteristic = a.characteristic;
            spec.termination = termination;
            const bool elliptic = a.characteristic == Characteristic::Elliptic;
            spec.ap = elliptic ? random.LogUniform(0.01, 3) : random.LogUniform(0.01, 6);
            spec.as = 40;
            spec.ws = random.Uniform(elliptic ? 1.05 : 1.2, 5);
            spec.z = random.LogUniform(10, 1000);
            spec.fc = random.LogUniform(1e3, 1e8);
            spec.fb = spec.fc * random.LogUniform(0.05, 1.5);
            DesignRequest request;
            request.spec = spec;
            request.dual = dual;
            request.forced_order = static_cast<std::int32_t>(DisplayedOrderOf(form, n));
            double ratio = 1;
            if (a.load) {
              ratio = ReachableLoad(random, spec, n, request.dual);
              request.load = ratio * spec.z;
              ratio = *request.load / spec.z;
            }
            const std::string name = std::string(a.name) + " " + FormText(form) + " " +
                                     TerminationText(termination) + (request.dual ? " dual" : "") +
                                     " n=" + std::to_string(n) + " Ap=" + std::to_string(spec.ap) +
                                     " Ws=" + std::to_string(spec.ws) +
                                     " r=" + std::to_string(ratio);
            SCOPED_TRACE(name);
            const LadderDesign design = DesignLadder(request);
            ASSERT_FALSE(design.fault.has_value());
            if (!(design.ladder && design.ladder->circuit)) {
              // Only an elliptic ladder of little attenuation may be refused,
              // as one that would need a negative element.
              ASSERT_TRUE(elliptic);
              ASSERT_EQ(design.Warnings().size(), 1u);
              EXPECT_NE(design.Warnings()[0].find("an element would be negative"),
                        std::string::npos)
                  << design.Warnings()[0];
              EXPECT_LT(EllipticAsReached(spec.ap, n, spec.ws,
                                          termination == Termination::RR ? EllipticEvenType::C
                                                                         : EllipticEvenType::B),
                        kRefusableAsDb);
              ++worst[a.name].refused;
              continue;
            }
            const LadderCircuit& circuit = *design.ladder->circuit;
            ASSERT_EQ(circuit.prototype_order, n);

            const IdealLoss ideal(spec, n, ratio, request.dual);
            std::vector<double> omegas = {0.0, 1.0, spec.ws};
            for (int i = 0; i < 160; ++i)
              omegas.push_back(1e-3 * std::pow(10 * spec.ws / 1e-3, i / 159.0));
            const std::vector<double> landmarks = ideal.Landmarks();
            omegas.insert(omegas.end(), landmarks.begin(), landmarks.end());

            Worst& w = worst[a.name];
            ++w.designs;
            for (double omega : omegas) {
              for (double f : FrequenciesAt(form, spec.fc, spec.fb, omega)) {
                const long double back = PrototypeOmega(form, spec.fc, spec.fb, f);
                const double expected = ideal(static_cast<double>(back));
                if (!(expected < kCeilingDb)) continue;
                const AnalysisPoint p = AnalyzeLadder(circuit, f);
                ASSERT_FALSE(p.transmission_zero) << f;
                const double deviation = std::fabs(p.loss_db - expected);
                EXPECT_LE(deviation, kToleranceDb)
                    << "at " << f << " Hz (omega " << omega << "): " << p.loss_db << " dB, ideal "
                    << expected << " dB";
                ++w.points;
                if (deviation > w.deviation_db) {
                  w.deviation_db = deviation;
                  w.where = name + " at omega " + std::to_string(static_cast<double>(back));
                }
              }
            }
          }
        }
      }
    }
  }
  for (const auto& [name, w] : worst) {
    std::printf("worst deviation %-22s %.3g dB over %d designs (%d refused), %d points (%s)\n",
                name.c_str(), w.deviation_db, w.designs, w.refused, w.points, w.where.c_str());
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", w.deviation_db);
    RecordProperty("worst_db " + name, text);
  }
}

}  // namespace
}  // namespace quarnel
