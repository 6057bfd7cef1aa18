// The elliptic prototype: the elliptic functions and the degree equation
// against mpmath, the characteristic against scipy.signal.ellipap, low orders
// against the W-W and T-W prototypes and the third order against its closed
// form, and every ladder, analysed as a circuit, against the ideal loss.
// Python (Debian's, with python3-scipy and python3-mpmath) runs at test
// time; scripts/setup.sh installs it, so its absence fails the tests.
#include "filtertf/elliptic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "common/checked_math.h"
#include "filtertf/elliptic_functions.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/synthesis.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::RunProcess;
using test_support::ScratchDirectory;

constexpr double kTwoPiHz = 2 * 3.14159265358979323846;

// Runs a Python script with Debian's python3 and returns its standard output
// as lines of numbers; fails the test when python3 or a module is missing.
std::vector<std::vector<double>> RunPython(const std::string& name, const std::string& script,
                                           const std::string& input) {
  const ScratchDirectory dir("elliptic-" + name);
  if (kPython.empty() || ::access(kPython.c_str(), X_OK) != 0) {
    ADD_FAILURE() << "python3 is missing (scripts/setup.sh installs it)";
    return {};
  }
  {
    std::ofstream(dir.path() / "script.py") << script;
    std::ofstream(dir.path() / "input.txt") << input;
  }
  const test_support::ProcessResult r = RunProcess(
      {kPython, (dir.path() / "script.py").string(), (dir.path() / "input.txt").string()},
      dir.path());
  EXPECT_EQ(r.status, 0) << "python3 with scipy and mpmath (scripts/setup.sh installs "
                            "python3-scipy and python3-mpmath):\n"
                         << r.err;
  std::vector<std::vector<double>> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (double v; words >> v;)
      row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

double Relative(double a, double b) {
  return std::fabs(a - b) / std::max(std::fabs(b), 1e-300);
}

// --- Complete elliptic integrals, the nome and the Jacobi functions ---------

const char* const kFunctionsScript = R"(
import sys
import mpmath as mp
mp.mp.dps = 40
for line in open(sys.argv[1]):
    k, u, v, t = (mp.mpf(float(x)) for x in line.split())
    m = k * k
    K = mp.ellipk(m)
    Kp = mp.ellipk(1 - m)
    cd_real = mp.ellipfun('cd', u * K, m=m)
    cd_cplx = mp.ellipfun('cd', (u + 1j * v) * K, m=m)
    sn_real = mp.ellipfun('sn', u * K, m=m)
    # sn(j y K, k) = j t: y = F(atan t, k') / K, on the principal branch.
    y = mp.ellipf(mp.atan(t), 1 - m) / K
    print(mp.nstr(K, 25), mp.nstr(-mp.pi * Kp / K, 25), mp.nstr(cd_real, 25),
          mp.nstr(mp.re(cd_cplx), 25), mp.nstr(mp.im(cd_cplx), 25), mp.nstr(sn_real, 25),
          mp.nstr(y, 25))
)";

TEST(EllipticFunctions, MatchMpmath) {
  struct Case {
    double k, u, v, t;
  };
  const std::vector<Case> cases = {{1e-6, 0.3, -0.2, 2},        {0.1, 0.3, -0.2, 0.5},
                                   {0.5, 0.7, 0.1, 10},         {0.9, 0.25, -0.05, 1},
                                   {0.99, 0.95, -0.3, 3},       {1 / 1.0001, 0.5, -0.02, 0.1},
                                   {1 / 1.05, 1.0 / 3, -0.1, 7}};
  std::ostringstream input;
  input.precision(17);
  for (const Case& c : cases)
    input << c.k << ' ' << c.u << ' ' << c.v << ' ' << c.t << '\n';
  const auto expected = RunPython("functions", kFunctionsScript, input.str());
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("k = " + std::to_string(c.k));
    ASSERT_EQ(expected[i].size(), 7u);
    const double kc = std::sqrt((1 - c.k) * (1 + c.k));
    const auto landen = elliptic::Landen(c.k, kc);
    EXPECT_LT(Relative(elliptic::CompleteK(kc), expected[i][0]), 4e-16);
    const double log_q = elliptic::LogNome(c.k, kc);
    EXPECT_LT(Relative(log_q, expected[i][1]), 4e-16);
    const elliptic::Modulus<double> back = elliptic::ModulusFromLogNome(log_q);
    EXPECT_LT(Relative(back.k, c.k), 1e-14);
    EXPECT_LT(Relative(back.kc, kc), 1e-14);
    EXPECT_LT(Relative(elliptic::Cd(c.u, landen), expected[i][2]), 2e-15);
    const auto z = elliptic::Cd(wide::Complex<double>(c.u, c.v), landen);
    EXPECT_LT(std::abs(std::complex<double>(z.re, z.im) -
                       std::complex<double>(expected[i][3], expected[i][4])),
              2e-15 * std::hypot(expected[i][3], expected[i][4]));
    EXPECT_LT(Relative(elliptic::Sn(c.u, landen), expected[i][5]), 2e-15);
    EXPECT_LT(Relative(elliptic::ArcSnImaginary(c.t, c.k, kc, landen), expected[i][6]), 2e-15);
  }
}

// --- The characteristic against scipy.signal.ellipap (odd orders) ------------

// scipy's elliptic prototypes of order n with ripple rp and stopband
// attenuation rs (passband edge 1): for each, its transmission zeros, poles
// (sorted by real part, then imaginary part) and loss at the given
// frequencies, one line each.
const char* const kScipyScript = R"(
import sys
import numpy as np
from scipy import signal
lines = [l for l in open(sys.argv[1]).read().split('\n') if l.strip()]
for head, freqs in zip(lines[0::2], lines[1::2]):
    n, rp, rs = int(head.split()[0]), float(head.split()[1]), float(head.split()[2])
    w = np.array([float(x) for x in freqs.split()])
    z, p, k = signal.ellipap(n, rp, rs)
    print(' '.join(repr(x) for x in sorted(abs(z.imag))[::2]))
    p = sorted(p, key=lambda x: (round(x.real, 9), x.imag))
    print(' '.join(repr(x.real) for x in p))
    print(' '.join(repr(x.imag) for x in p))
    _, h = signal.freqs_zpk(z, p, k, worN=w)
    print(' '.join(repr(-20 * np.log10(abs(x))) for x in h))
)";

TEST(EllipticCharacteristic, OddOrdersAreScipysEllipticFilter) {
  struct Case {
    int n;
    double ap, ws;
  };
  const std::vector<Case> cases = {{3, 0.1, 1.5}, {5, 0.5, 1.2}, {7, 1, 1.05},
                                   {9, 0.01, 2},  {11, 3, 1.3},  {15, 0.1, 1.1}};
  std::vector<EllipticCharacteristic> designs;
  std::vector<std::vector<double>> frequencies;
  std::ostringstream input;
  input.precision(17);
  for (const Case& c : cases) {
    designs.push_back(EllipticDesign(c.n, c.ap, c.ws, EllipticEvenType::C));
    std::vector<double> w;
    for (int i = 0; i <= 200; ++i)
      w.push_back(c.ws * 3 * i / 200.0 + 1e-3);
    input << c.n << ' ' << c.ap << ' ' << designs.back().as_reached << '\n';
    for (double x : w)
      input << x << ' ';
    input << '\n';
    frequencies.push_back(w);
  }
  const auto s = RunPython("scipy", kScipyScript, input.str());
  ASSERT_EQ(s.size(), 4 * cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("order " + std::to_string(cases[c].n) + ", Ws " + std::to_string(cases[c].ws));
    const EllipticCharacteristic& e = designs[c];
    const std::vector<double>& zeros = s[4 * c];
    const std::vector<double>& pole_re = s[4 * c + 1];
    const std::vector<double>& pole_im = s[4 * c + 2];
    const std::vector<double>& loss = s[4 * c + 3];
    ASSERT_EQ(zeros.size(), e.transmission_zeros.size());
    for (std::size_t i = 0; i < zeros.size(); ++i)
      EXPECT_LT(Relative(e.transmission_zeros[i], zeros[i]), 1e-10);
    std::vector<std::complex<double>> mine = e.poles;
    std::sort(mine.begin(), mine.end(), [](auto a, auto b) {
      const double ra = std::round(a.real() * 1e9);
      const double rb = std::round(b.real() * 1e9);
      return ra != rb ? ra < rb : a.imag() < b.imag();
    });
    ASSERT_EQ(pole_re.size(), mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i)
      EXPECT_LT(std::abs(mine[i] - std::complex<double>(pole_re[i], pole_im[i])),
                1e-10 * std::abs(mine[i]));
    const std::vector<double>& w = frequencies[c];
    ASSERT_EQ(loss.size(), w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      const double ideal = EllipticIdealLossDb(e, Termination::RR, w[i]);
      if (loss[i] > 150 || std::isinf(ideal)) continue;
      EXPECT_NEAR(ideal, loss[i], 1e-7 * std::max(1.0, loss[i])) << "at ω = " << w[i];
    }
  }
}

// The modified even orders keep both band edges: Ap at ω = 1 and the least
// loss of the stopband, the As they report, at Ws; type B has Ap at DC and
// type C none.
TEST(EllipticCharacteristic, BandEdgesStayWhereTheSpecificationPutsThem) {
  for (int n : {1, 2, 3, 4, 6, 9, 12, 20}) {
    for (EllipticEvenType type : {EllipticEvenType::B, EllipticEvenType::C}) {
      for (double ws : {1.05, 1.5, 4.0}) {
        const double ap = 0.25;
        SCOPED_TRACE("order " + std::to_string(n) + (type == EllipticEvenType::B ? " B" : " C") +
                     ", Ws " + std::to_string(ws));
        const EllipticCharacteristic e = EllipticDesign(n, ap, ws, type);
        const double as = EllipticAsReached(ap, n, ws, type);
        EXPECT_NEAR(e.as_reached, as, 1e-9 * as);
        EXPECT_NEAR(EllipticIdealLossDb(e, Termination::RR, 1.0), ap, 1e-12);
        EXPECT_NEAR(EllipticIdealLossDb(e, Termination::RR, ws), as, 1e-8 * as);
        const bool type_b = n % 2 == 0 && type == EllipticEvenType::B;
        EXPECT_NEAR(EllipticIdealLossDb(e, Termination::RR, 0.0), type_b ? ap : 0.0, 1e-12);
        double pass_max = 0;
        double stop_min = std::numeric_limits<double>::infinity();
        for (int i = 0; i <= 4000; ++i) {
          pass_max = std::max(pass_max, EllipticIdealLossDb(e, Termination::RR, i / 4000.0));
          stop_min = std::min(stop_min,
                              EllipticIdealLossDb(e, Termination::RR, ws * (1 + 9 * i / 4000.0)));
        }
        EXPECT_LT(pass_max, ap + 1e-12);
        EXPECT_GT(stop_min, as - 1e-8 * as);
      }
    }
  }
}

// --- Order figures against the degree equation -------------------------------

// The degree equation n = K(k) K'(k1) / (K'(k) K(k1)), k = 1/Ws,
// k1 = ε / √(10^(As/10) − 1), and for the modified even orders the
// selectivity ξ that the order maps to Ws: the modification is the frequency
// map Ω² = (α ω² + β)/(γ ω² + 1) sending the highest transmission zero ξ/z of
// the unmodified function to infinity (and for type C its lowest reflection
// zero z to DC) while keeping ω = 1, and ξ solves Ω(Ws) = ξ.
const char* const kDegreeScript = R"(
import sys
import mpmath as mp
mp.mp.dps = 30

def ratio(k):  # K'(k)/K(k)
    return mp.ellipk(1 - k * k) / mp.ellipk(k * k)

def k1_of(ap, as_):
    return mp.sqrt((mp.power(10, ap / 10) - 1) / (mp.power(10, as_ / 10) - 1))

def mapped_edge(n, xi, typ, ws):
    k = 1 / xi
    z = mp.ellipfun('cd', (n - 1) * mp.ellipk(k * k) / n, m=k * k)
    p = xi / z
    beta = 0 if typ == 'B' else z * z
    gamma = (1 - beta) / (p * p - 1)
    alpha = p * p * gamma
    return mp.sqrt((alpha * ws * ws + beta) / (gamma * ws * ws + 1))

def selectivity(n, ws, typ):
    if n % 2:
        return ws
    f = lambda xi: mapped_edge(n, xi, typ, ws) - xi
    return mp.findroot(f, (mp.mpf(1) + mp.mpf(10)**-12, mp.mpf(ws)), solver='illinois')

def as_reached(ap, n, ws, typ):
    xi = selectivity(n, ws, typ)
    q1 = mp.exp(-mp.pi * n * ratio(1 / xi))
    k1 = (mp.jtheta(2, 0, q1) / mp.jtheta(3, 0, q1))**2
    return 10 * mp.log10(1 + (mp.power(10, ap / 10) - 1) / (k1 * k1))

def order(ap, as_, ws, typ):
    y = ratio(k1_of(ap, as_)) / ratio(1 / mp.mpf(ws))
    n = max(1, int(mp.floor(y + mp.mpf('0.99'))))
    if n % 2 == 0:
        y_even = ratio(k1_of(ap, as_)) / ratio(1 / selectivity(n, ws, typ))
        if int(mp.floor(y_even + mp.mpf('0.99'))) > n:
            n += 1
    return n, y

def ws_needed(ap, as_, n, typ):
    # the Ws at which order n just reaches As
    f = lambda ws: as_reached(ap, n, ws, typ) - as_
    return mp.findroot(f, (mp.mpf(1) + mp.mpf(10)**-6, mp.mpf(50)), solver='illinois')

def ap_result(as_, ws, n, typ):
    xi = selectivity(n, ws, typ)
    q1 = mp.exp(-mp.pi * n * ratio(1 / xi))
    k1 = (mp.jtheta(2, 0, q1) / mp.jtheta(3, 0, q1))**2
    return 10 * mp.log10(1 + k1 * k1 * (mp.power(10, as_ / 10) - 1))

for line in open(sys.argv[1]):
    w = line.split()
    ap, as_, ws = (mp.mpf(float(x)) for x in w[:3])
    n, typ = int(w[3]), w[4]
    est, y = order(ap, as_, ws, typ)
    print(est, mp.nstr(y, 20), mp.nstr(as_reached(ap, n, ws, typ), 20),
          mp.nstr(ws_needed(ap, as_, n, typ), 20), mp.nstr(ap_result(as_, ws, n, typ), 20))
)";

TEST(EllipticOrder, FiguresMatchTheDegreeEquation) {
  struct Case {
    double ap, as, ws;
    int n;
    EllipticEvenType type;
  };
  const std::vector<Case> cases = {
      {0.1, 50, 1.5, 5, EllipticEvenType::C},  {0.1, 50, 1.5, 6, EllipticEvenType::B},
      {0.5, 80, 1.1, 8, EllipticEvenType::C},  {1, 40, 3, 3, EllipticEvenType::C},
      {0.01, 60, 1.2, 7, EllipticEvenType::B}, {3, 120, 1.05, 12, EllipticEvenType::C},
      {0.2, 70, 1.3, 2, EllipticEvenType::B},  {0.05, 30, 1.8, 4, EllipticEvenType::C},
      {0.3, 200, 2.5, 10, EllipticEvenType::B}};
  std::ostringstream input;
  input.precision(17);
  for (const Case& c : cases)
    input << c.ap << ' ' << c.as << ' ' << c.ws << ' ' << c.n << ' '
          << (c.type == EllipticEvenType::B ? 'B' : 'C') << '\n';
  const auto expected = RunPython("degree", kDegreeScript, input.str());
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("Ap " + std::to_string(c.ap) + " As " + std::to_string(c.as) + " Ws " +
                 std::to_string(c.ws) + " n " + std::to_string(c.n));
    ASSERT_EQ(expected[i].size(), 5u);
    // No case sits within the rounding tolerance of an integer order.
    ASSERT_GT(std::fabs(expected[i][1] - std::round(expected[i][1])), 0.02);
    EXPECT_EQ(EllipticOrder(c.ap, c.as, c.ws, c.type), static_cast<int>(expected[i][0]));
    EXPECT_LT(Relative(EllipticAsReached(c.ap, c.n, c.ws, c.type), expected[i][2]), 1e-11);
    EXPECT_LT(Relative(EllipticWsNeeded(c.ap, c.as, c.n, c.type), expected[i][3]), 1e-10);
    EXPECT_LT(Relative(EllipticApResult(c.as, c.ws, c.n, c.type), expected[i][4]), 1e-9);
  }
}

const char* const kEllipordScript = R"(
import sys
import mpmath as mp
from scipy import signal
for line in open(sys.argv[1]):
    ap, as_, ws = (float(x) for x in line.split())
    n, _ = signal.ellipord(1.0, ws, ap, as_, analog=True)
    k1 = mp.sqrt((mp.power(10, ap / 10) - 1) / (mp.power(10, as_ / 10) - 1))
    k = 1 / mp.mpf(ws)
    ratio = lambda k: mp.ellipk(1 - k * k) / mp.ellipk(k * k)
    print(n, mp.nstr(ratio(k1) / ratio(k), 15))
)";

// scipy's ellipord gives the least order of the unmodified function; an odd
// one is the estimate, an even one is the estimate or, where the
// modification costs too much attenuation, one more. (Like the W-W and T-W
// estimates, this one forgives 0.01 of an order, which ellipord does not:
// specifications that close to an integer order are left out.)
TEST(EllipticOrder, AgreesWithScipysEllipord) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::array<double, 3>> specs;
  for (int i = 0; i < 40; ++i)
    specs.push_back(
        {0.01 * std::pow(300.0, unit(random)), 20 + 100 * unit(random), 1.02 + 3 * unit(random)});
  std::ostringstream input;
  input.precision(17);
  for (const auto& s : specs)
    input << s[0] << ' ' << s[1] << ' ' << s[2] << '\n';
  const auto expected = RunPython("ellipord", kEllipordScript, input.str());
  ASSERT_EQ(expected.size(), specs.size());
  int compared = 0;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto& s = specs[i];
    ASSERT_EQ(expected[i].size(), 2u);
    const int scipy_order = static_cast<int>(expected[i][0]);
    const double real_order = expected[i][1];
    if (real_order - std::floor(real_order) < 0.02) continue;
    ++compared;
    for (EllipticEvenType type : {EllipticEvenType::B, EllipticEvenType::C}) {
      const int n = EllipticOrder(s[0], s[1], s[2], type);
      if (scipy_order % 2 != 0) {
        EXPECT_EQ(n, scipy_order) << s[0] << ' ' << s[1] << ' ' << s[2];
      } else {
        EXPECT_TRUE(n == scipy_order || n == scipy_order + 1) << s[0] << ' ' << s[1] << ' ' << s[2];
      }
    }
  }
  EXPECT_GT(compared, 30);
}

// --- The ladders ------------------------------------------------------------

const char* TerminationName(Termination t) {
  switch (t) {
    case Termination::RR:
      return "R-R";
    case Termination::RI:
      return "R-inf";
    case Termination::ZeroR:
      return "0-R";
  }
  return "?";
}

// The largest |loss − ideal| over DC … 10·Ws where the ideal loss is below
// 100 dB, the ladder analysed as a circuit by AnalyzeLadder.
double WorstDeviationDb(const EllipticPrototype& p, const EllipticCharacteristic& e,
                        Termination termination) {
  double worst = 0;
  auto at = [&](double w) {
    const double ideal = EllipticIdealLossDb(e, termination, w);
    if (!(ideal < 100)) return;
    const AnalysisPoint point = AnalyzeLadder(p.circuit, w / kTwoPiHz);
    if (point.transmission_zero) {
      worst = std::numeric_limits<double>::infinity();
      return;
    }
    worst = std::max(worst, std::fabs(point.loss_db - ideal));
  };
  for (int i = 0; i <= 600; ++i)
    at(1.2 * e.ws * i / 600);
  for (int i = 1; i <= 400; ++i)
    at(e.ws * (1 + 9 * i / 400.0));
  return worst;
}

// The accuracy goal: random designs over orders 1 to 20, both forms, every
// termination and both even types, Ap 0.01 to 3 dB, Ws 1.05 to 5. Every
// ladder given meets the ideal loss within 1e-6 dB; a design is refused only
// when no ladder with positive elements exists, which happens only at a low
// attenuation.
TEST(EllipticLadder, EveryLadderMeetsTheIdealLoss) {
  std::mt19937_64 random(20240519);
  std::uniform_real_distribution<double> unit(0, 1);
  std::map<std::string, double> worst;
  std::map<std::string, int> given;
  int refused = 0;
  for (int i = 0; i < 360; ++i) {
    const int n = 1 + i % 20;
    const double ap = 0.01 * std::pow(300.0, unit(random));
    const double ws = 1.05 + 3.95 * unit(random);
    const EllipticEvenType type = (i / 20) % 2 == 0 ? EllipticEvenType::B : EllipticEvenType::C;
    const Termination termination = static_cast<Termination>(1 + (i / 40) % 3);
    const bool dual = termination == Termination::RR ? (i / 120) % 2 == 1
                                                     : EllipticSinglyTerminatedDual(termination, n);
    const EllipticCharacteristic e = EllipticDesign(n, ap, ws, type);
    const std::string key = std::string(TerminationName(termination)) +
                            (n % 2 != 0                    ? " odd"
                             : type == EllipticEvenType::B ? " B"
                                                           : " C") +
                            (dual ? " dual" : "");
    SCOPED_TRACE(key + ", order " + std::to_string(n) + ", Ap " + std::to_string(ap) + ", Ws " +
                 std::to_string(ws) + ", As " + std::to_string(e.as_reached));
    try {
      const EllipticPrototype p = EllipticLadder(n, ap, ws, type, termination, dual);
      const double deviation = WorstDeviationDb(p, e, termination);
      EXPECT_LE(deviation, 1e-6);
      worst[key] = std::max(worst[key], deviation);
      ++given[key];
    } catch (const EllipticRefusal& refusal) {
      ++refused;
      EXPECT_EQ(refusal.reason(), EllipticRefusalReason::NotRealizable) << refusal.what();
      EXPECT_LT(e.as_reached, 35.0) << refusal.what();
    }
  }
  std::ostringstream table;
  table << "worst deviation from the ideal loss (dB), " << refused << " designs refused:\n";
  for (const auto& [key, value] : worst)
    table << "  " << key << ": " << value << " (" << given[key] << " ladders)\n";
  std::cout << table.str();
  RecordProperty("worst_deviations", table.str());
}

// The third order has a closed form: with the ladder C1, L2 ∥ C2, C1 between
// 1 Ω ends, 2/S21 · (1 + s² L2 C2) = 2 + s(2C1 + L2) + 2s²L2(C1 + C2) +
// s³ L2 C1 (C1 + 2C2), whose roots are the poles, and L2 C2 = 1/ω_t². Given
// scipy's poles and zero this solves for C1 and L2 as the roots of
// 2C1² − bC1 + a = 0 with a = L2 C1, b = 2C1 + L2.
const char* const kThirdOrderScript = R"(
import sys
import numpy as np
from scipy import signal
for line in open(sys.argv[1]):
    ap, as_ = (float(x) for x in line.split())
    z, p, k = signal.ellipap(3, ap, as_)
    e = np.real(np.poly(p))           # monic: s^3 + e2 s^2 + e1 s + e0
    e2, e1, e0 = e[1], e[2], e[3]
    wt2 = max(abs(z.imag))**2
    a = e2 / e0 - 1 / wt2             # L2 C1
    b = 2 * e1 / e0                   # 2 C1 + L2
    best = None
    for sign in (1, -1):
        c1 = (b + sign * np.sqrt(b * b - 8 * a)) / 4
        l2 = b - 2 * c1
        c2 = 1 / (wt2 * l2)
        miss = abs(e0 * l2 * c1 * (c1 + 2 * c2) - 2)
        if c1 > 0 and l2 > 0 and (best is None or miss < best[0]):
            best = (miss, c1, l2, c2)
    print(repr(best[1]), repr(best[2]), repr(best[3]))
)";

TEST(EllipticLadder, ThirdOrderMatchesItsClosedForm) {
  const std::vector<std::pair<double, double>> specs = {{0.1, 1.5}, {0.5, 1.2}, {1, 3}, {0.01, 2}};
  std::ostringstream input;
  input.precision(17);
  std::vector<EllipticPrototype> ladders;
  for (const auto& [ap, ws] : specs) {
    input << ap << ' ' << EllipticDesign(3, ap, ws, EllipticEvenType::C).as_reached << '\n';
    ladders.push_back(EllipticLadder(3, ap, ws, EllipticEvenType::C, Termination::RR, false));
  }
  const auto expected = RunPython("third", kThirdOrderScript, input.str());
  ASSERT_EQ(expected.size(), specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE("Ap " + std::to_string(specs[i].first) + ", Ws " +
                 std::to_string(specs[i].second));
    const std::vector<Arm>& arms = ladders[i].circuit.arms;
    ASSERT_EQ(arms.size(), 3u);
    EXPECT_LT(Relative(arms[0].capacitance, expected[i][0]), 1e-9);
    EXPECT_LT(Relative(arms[2].capacitance, expected[i][0]), 1e-9);
    EXPECT_LT(Relative(arms[1].inductance, expected[i][1]), 1e-9);
    EXPECT_LT(Relative(arms[1].capacitance, expected[i][2]), 1e-9);
  }
}

// Orders 1 and 2 have no finite transmission zeros: order 1 and type C of
// order 2 are the maximally flat 1 + ε²ω^2n, type B of order 2 is the equal
// ripple 1 + ε²T₂(ω)², whatever Ws is. Their ladders are the W-W and T-W
// prototypes, loads included.
TEST(EllipticLadder, LowOrdersAreTheMaximallyFlatAndEqualRippleLadders) {
  struct Case {
    int n;
    EllipticEvenType type;
    Termination termination;
    void (*prototype)(Ladder&, std::int32_t, double);
  };
  const std::vector<Case> cases = {
      {1, EllipticEvenType::C, Termination::RR, PrototypeWWRR},
      {1, EllipticEvenType::B, Termination::RI, PrototypeWWRI},
      {1, EllipticEvenType::C, Termination::ZeroR, PrototypeWW0R},
      {2, EllipticEvenType::C, Termination::RR, PrototypeWWRR},
      {2, EllipticEvenType::C, Termination::RI, PrototypeWWRI},
      {2, EllipticEvenType::C, Termination::ZeroR, PrototypeWW0R},
      {2, EllipticEvenType::B, Termination::RR, PrototypeTWRR},
      {2, EllipticEvenType::B, Termination::RI, PrototypeTWRI},
      {2, EllipticEvenType::B, Termination::ZeroR, PrototypeTW0R},
  };
  for (const Case& c : cases) {
    for (double ap : {0.05, 1.0}) {
      SCOPED_TRACE("order " + std::to_string(c.n) + " " + TerminationName(c.termination) + ", Ap " +
                   std::to_string(ap));
      Ladder reference;
      c.prototype(reference, c.n, ap);
      const bool dual = c.termination == Termination::RR
                            ? false
                            : EllipticSinglyTerminatedDual(c.termination, c.n);
      const EllipticPrototype p = EllipticLadder(c.n, ap, 2.5, c.type, c.termination, dual);
      // Both list the elements from the source: C1, L1 for a shunt-first
      // ladder, L1, C1 otherwise.
      std::vector<double> mine;
      for (const Arm& a : p.circuit.arms)
        mine.push_back(a.kind == ArmKind::Inductor ? a.inductance : a.capacitance);
      std::vector<double> theirs;
      const bool shunt_first = PrototypeShuntFirst(c.termination, c.n);
      for (int k = 0; k < c.n; ++k) {
        const bool capacitor = (k % 2 == 0) == shunt_first;
        theirs.push_back(capacitor ? reference.c[static_cast<std::size_t>(k / 2)]
                                   : reference.l[static_cast<std::size_t>(k / 2)]);
      }
      ASSERT_EQ(mine.size(), theirs.size());
      for (std::size_t k = 0; k < mine.size(); ++k)
        EXPECT_LT(Relative(mine[k], theirs[k]), 1e-12) << "element " << k + 1;
      if (c.termination == Termination::RR) {
        const double ratio = reference.load_ratio != 0 ? reference.load_ratio : 1.0;
        EXPECT_LT(Relative(p.load_ratio, ratio), 1e-12);
        EXPECT_LT(Relative(*p.circuit.load_resistance, ratio), 1e-12);
      }
    }
  }
}

// The two forms: shunt capacitors between parallel LC tanks in the series
// arms (fewest inductors), or series inductors between series LC arms to
// ground (fewest capacitors); an even doubly terminated ladder ends in a
// series inductor (a shunt capacitor in the other form). Type B needs the
// load r < 1 in the first form and 1/r in the second, with the loss Ap at DC.
TEST(EllipticLadder, FormsAndTerminations) {
  struct Case {
    int n;
    EllipticEvenType type;
    Termination termination;
    bool dual;
    double source;
    double load;  // 0: open; −1: the type B ratio; −2: its inverse
  };
  const std::vector<Case> cases = {
      {7, EllipticEvenType::C, Termination::RR, false, 1, 1},
      {7, EllipticEvenType::C, Termination::RR, true, 1, 1},
      {8, EllipticEvenType::C, Termination::RR, false, 1, 1},
      {8, EllipticEvenType::C, Termination::RR, true, 1, 1},
      {8, EllipticEvenType::B, Termination::RR, false, 1, -1},
      {8, EllipticEvenType::B, Termination::RR, true, 1, -2},
      {7, EllipticEvenType::C, Termination::RI, false, 1, 0},
      {8, EllipticEvenType::B, Termination::RI, true, 1, 0},
      {7, EllipticEvenType::C, Termination::ZeroR, true, 0, 1},
      {8, EllipticEvenType::C, Termination::ZeroR, false, 0, 1},
  };
  const double ap = 0.3;
  const double ws = 1.4;
  const double eps2 = std::pow(10.0, ap / 10) - 1;
  const double r = std::pow(std::sqrt(1 + eps2) - std::sqrt(eps2), 2);  // (1 + r)²/4r = 1 + ε²
  for (const Case& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.n) + " " + TerminationName(c.termination) +
                 (c.dual ? " dual" : ""));
    const EllipticPrototype p = EllipticLadder(c.n, ap, ws, c.type, c.termination, c.dual);
    const LadderCircuit& circuit = p.circuit;
    EXPECT_EQ(circuit.form, FilterForm::LPF);
    EXPECT_EQ(circuit.termination, c.termination);
    EXPECT_EQ(circuit.prototype_order, c.n);
    EXPECT_EQ(circuit.impedance, 1.0);
    EXPECT_EQ(circuit.source_resistance, c.source);
    if (c.load == 0) {
      EXPECT_FALSE(circuit.load_resistance.has_value());
    } else {
      ASSERT_TRUE(circuit.load_resistance.has_value());
      const double load = c.load == -1 ? r : c.load == -2 ? 1 / r : c.load;
      EXPECT_LT(Relative(*circuit.load_resistance, load), 1e-12);
    }
    // Fewest inductors: every series arm holds a tank or an inductor, every
    // shunt arm a capacitor, and only one series arm may be a plain
    // inductor (at the load end of an even order).
    const bool fewest_inductors = !c.dual;
    int numbered = 0;
    for (const Arm& a : circuit.arms) {
      EXPECT_EQ(a.number, ++numbered);
      EXPECT_GT(a.inductance + a.capacitance, 0);
      if (fewest_inductors) {
        EXPECT_TRUE(a.placement == ArmPlacement::Series
                        ? a.kind == ArmKind::ParallelLC || a.kind == ArmKind::Inductor
                        : a.kind == ArmKind::Capacitor);
      } else {
        EXPECT_TRUE(a.placement == ArmPlacement::Shunt
                        ? a.kind == ArmKind::SeriesLC || a.kind == ArmKind::Capacitor
                        : a.kind == ArmKind::Inductor);
      }
    }
    // Arms alternate, n of them (a tank or resonator is one arm).
    for (std::size_t i = 1; i < circuit.arms.size(); ++i)
      EXPECT_NE(circuit.arms[i].placement, circuit.arms[i - 1].placement);
    EXPECT_EQ(static_cast<int>(circuit.arms.size()), c.n);
    const double dc = AnalyzeLadder(circuit, 0).loss_db;
    const bool ap_at_dc = c.type == EllipticEvenType::B && c.termination == Termination::RR;
    EXPECT_NEAR(dc, ap_at_dc ? ap : 0.0, 1e-12);
  }
}

TEST(EllipticLadder, Refusals) {
  struct Case {
    int n;
    double ap, ws;
    Termination termination;
    bool dual;
    EllipticRefusalReason reason;
    const char* says;
  };
  const std::vector<Case> cases = {
      {0, 0.1, 1.5, Termination::RR, false, EllipticRefusalReason::OrderOutOfRange, "orders 1 to"},
      {kEllipticMaxOrder + 1, 0.1, 1.5, Termination::RR, false,
       EllipticRefusalReason::OrderOutOfRange, "orders 1 to"},
      {5, 0.1, 1.5, Termination::RI, true, EllipticRefusalReason::FormUnavailable, "open output"},
      {6, 0.1, 1.5, Termination::RI, false, EllipticRefusalReason::FormUnavailable, "open output"},
      {5, 0.1, 1.5, Termination::ZeroR, false, EllipticRefusalReason::FormUnavailable,
       "ideal source"},
      // 5 dB of stopband attenuation: the middle capacitor would be
      // negative.
      {5, 0.01, 1.05, Termination::RR, false, EllipticRefusalReason::NotRealizable, "negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.n) + " " + TerminationName(c.termination));
    try {
      EllipticLadder(c.n, c.ap, c.ws, EllipticEvenType::C, c.termination, c.dual);
      ADD_FAILURE() << "not refused";
    } catch (const EllipticRefusal& refusal) {
      EXPECT_EQ(refusal.reason(), c.reason);
      EXPECT_NE(std::string(refusal.what()).find(c.says), std::string::npos) << refusal.what();
    }
  }
}

TEST(EllipticLadder, FaultsOfTheInputsAreArithmeticFaults) {
  struct Case {
    double ap, ws;
    FloatFault fault;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : std::vector<Case>{{0, 1.5, FloatFault::DivisionByZero},
                                         {-1, 1.5, FloatFault::InvalidOperation},
                                         {0.1, 1, FloatFault::DivisionByZero},
                                         {0.1, 0.5, FloatFault::InvalidOperation},
                                         {nan, 1.5, FloatFault::InvalidOperation},
                                         {0.1, nan, FloatFault::InvalidOperation},
                                         {1e5, 1.5, FloatFault::Overflow}}) {
    SCOPED_TRACE("Ap " + std::to_string(c.ap) + ", Ws " + std::to_string(c.ws));
    for (int what = 0; what < 4; ++what) {
      try {
        switch (what) {
          case 0:
            EllipticLadder(5, c.ap, c.ws, EllipticEvenType::C, Termination::RR, false);
            break;
          case 1:
            EllipticDesign(5, c.ap, c.ws, EllipticEvenType::C);
            break;
          case 2:
            EllipticOrder(c.ap, 40, c.ws, EllipticEvenType::C);
            break;
          default:
            EllipticAsReached(c.ap, 5, c.ws, EllipticEvenType::C);
            break;
        }
        ADD_FAILURE() << "no fault from call " << what;
      } catch (const FloatError& e) {
        EXPECT_EQ(e.fault(), c.fault) << "call " << what;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel
