// The analysis files: quarnel-calc's --sweep wired to the CSV writer, and
// the Touchstone file read back by scikit-rf and compared with the ladder
// built there from its parts.
#include "filtertf/analysis_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/two_port.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::RunDesign;
using test_support::RunProcess;

std::vector<AnalysisPoint> Sweep(const LadderCircuit& c, const std::vector<double>& f) {
  std::vector<AnalysisPoint> points;
  for (double x : f)
    points.push_back(AnalyzeLadder(c, x));
  return points;
}

// The wiring of --sweep, not the writer (quarnel-calc calls the same one):
// the options reach the design, the listed ladder is analysed, and at the
// frequencies that "lin:" asks.
TEST(SweepCsv, QuarnelCalcSweepsTheListedLadderAtTheAskedFrequencies) {
  const test_support::DesignRun run = RunDesign(
      {FilterForm::BEF, Characteristic::WW, Termination::RR}, test_support::OverviewBandFields());
  ASSERT_TRUE(run.circuit.has_value());
  const test_support::ScratchDirectory dir("csv");
  const test_support::ProcessResult calc =
      RunProcess({kCalc, "--form", "bef", "--ap", "0.5", "--as", "40", "--fo", "1k", "--fb", "200",
                  "--ws", "3", "--z", "50", "--sweep", "lin:900:1100:41"},
                 dir.path());
  ASSERT_EQ(calc.status, 0) << calc.err;
  std::ostringstream csv;
  WriteSweepCsv(csv, Sweep(*run.circuit, SweepFrequencies(900, 1100, 41, false)));
  EXPECT_EQ(csv.str(), calc.out);
  EXPECT_NE(csv.str().find("transmission zero"), std::string::npos);  // at fo
}

TEST(SweepCsv, SpreadColumns) {
  std::vector<AnalysisPoint> points(2);
  points[0].frequency = 1000;
  points[0].loss_db = 0.25;
  points[0].has_return_loss = true;
  points[0].return_loss_db = 20;
  points[1].frequency = 2000;
  points[1].transmission_zero = true;
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<LossSpread> spread = {{1000, 0.1, 0.2, 0.25, 0.3, 0.4},
                                          {2000, 50, 60, 70, 80, inf}};
  std::ostringstream out;
  WriteSweepCsv(out, points, spread);
  EXPECT_EQ(out.str(),
            "frequency_hz,loss_db,return_loss_db,group_delay_s,loss_min_db,loss_p5_db,"
            "loss_p50_db,loss_p95_db,loss_max_db\n"
            "1000,0.250000,20.000000,,0.100000,0.200000,0.250000,0.300000,0.400000\n"
            "2000,transmission zero,,,50.000000,60.000000,70.000000,80.000000,transmission "
            "zero\n");
  EXPECT_THROW(WriteSweepCsv(out, points, std::vector<LossSpread>(1)), std::invalid_argument);
}

bool HavePython() {
  return !kPython.empty() && ::access(kPython.c_str(), X_OK) == 0;
}

// Reads a Touchstone file with scikit-rf and prints, per frequency, the
// frequency, |S21| and |S11| in dB, then the port references as its
// Touchstone parser reads them. Debian 12's scikit-rf (0.15) predates the
// [Two-Port Data Order] keyword, which version 2.0 requires of two-port
// files, so the line is dropped for it; its Network also takes the option
// line's R for every port, so the references come from its parser.
//
// Then it builds the ladder that the third file describes from lumped parts:
// each arm a series element or a shunt element to ground of the impedance
// its parts give (an inductor R + jωL with R = ωL/QL, a capacitor
// 1/(G + jωC) with G = ωC/QC), cascaded by scikit-rf between ports at the
// source resistance, then renormalized to the file's references. It prints
// S11, S21, S22 of the file and of that ladder per frequency.
// (scikit-rf 0.15 still names numpy.complex, gone from numpy 1.24.)
const char* const kReader = R"(
import sys, warnings
warnings.simplefilter('ignore')
import numpy as np
if not hasattr(np, 'complex'):
    np.complex = complex
import skrf
from skrf.io.touchstone import Touchstone
from skrf.media import DefinedGammaZ0
src, dst, ladder = sys.argv[1], sys.argv[2], sys.argv[3]
lines = [l for l in open(src) if not l.lower().startswith('[two-port data order]')]
open(dst, 'w').write(''.join(lines))
n = skrf.Network(dst)
for i, f in enumerate(n.f):
    print('row', repr(f), repr(n.s_db[i, 1, 0]), repr(n.s_db[i, 0, 0]))
ref = [float(r) for r in Touchstone(dst).reference]
print('z0', repr(ref[0]), repr(ref[1]))

words = [l.split() for l in open(ladder)]
value = {w[0]: float(w[1]) for w in words if w[0] != 'arm'}
media = DefinedGammaZ0(n.frequency, z0=value['rs'])
w = 2 * np.pi * n.f
def part_l(l):
    return w * l / value['ql'] + 1j * w * l
def part_c(c):
    return 1 / (w * c / value['qc'] + 1j * w * c)
built = media.thru()
for a in (w for w in words if w[0] == 'arm'):
    l, c, l2, c2 = (float(x) for x in a[3:7])
    series_lc = lambda: part_l(l) + part_c(c)
    parallel_lc = lambda: 1 / (1 / part_l(l2) + 1 / part_c(c2))
    z = {'L': lambda: part_l(l), 'C': lambda: part_c(c),
         'series-LC': series_lc,
         'parallel-LC': lambda: 1 / (1 / part_l(l) + 1 / part_c(c)),
         'resonators-in-parallel': lambda: 1 / (1 / series_lc() + 1 / parallel_lc()),
         'resonators-in-series': lambda: series_lc() + parallel_lc()}[a[2]]()
    element = media.resistor(z)
    built = built ** (element if a[1] == 'series' else media.shunt(element ** media.short()))
built.renormalize(np.array([ref[0], ref[1]]))
for i in range(len(n.f)):
    print('s', *(repr(x) for s in (n.s[i], built.s[i])
                 for x in (s[0, 0].real, s[0, 0].imag, s[1, 0].real, s[1, 0].imag,
                           s[1, 1].real, s[1, 1].imag)))
)";

using Complex = std::complex<double>;

struct ReadBack {
  std::vector<double> f;
  std::vector<double> s21_db;
  std::vector<double> s11_db;
  double z1 = 0;
  double z2 = 0;
  // S11, S21, S22 per frequency: as read from the file, and of the ladder
  // built from lumped parts.
  std::vector<std::array<Complex, 3>> file;
  std::vector<std::array<Complex, 3>> lumped;
};

// The description of the circuit that the reader builds.
std::string LadderText(const LadderCircuit& c) {
  std::ostringstream out;
  out.precision(17);
  out << "rs " << c.source_resistance << "\nrl " << c.load_resistance.value_or(0) << "\nql "
      << c.inductor_q << "\nqc " << c.capacitor_q << "\n";
  const char* const kinds[] = {
      "L", "C", "series-LC", "parallel-LC", "resonators-in-parallel", "resonators-in-series"};
  for (const Arm& a : c.arms) {
    out << "arm " << (a.placement == ArmPlacement::Series ? "series " : "shunt ")
        << kinds[static_cast<int>(a.kind)] << " " << a.inductance << " " << a.capacitance << " "
        << a.inductance2 << " " << a.capacitance2 << "\n";
  }
  return out.str();
}

ReadBack ReadWithScikitRf(const std::string& touchstone, const LadderCircuit& circuit,
                          const std::filesystem::path& dir) {
  {
    std::ofstream(dir / "ladder.s2p") << touchstone;
    std::ofstream(dir / "reader.py") << kReader;
    std::ofstream(dir / "ladder.txt") << LadderText(circuit);
  }
  const test_support::ProcessResult r =
      RunProcess({kPython, (dir / "reader.py").string(), (dir / "ladder.s2p").string(),
                  (dir / "read.s2p").string(), (dir / "ladder.txt").string()},
                 dir);
  EXPECT_EQ(r.status, 0) << r.err;
  ReadBack back;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "z0") words >> back.z1 >> back.z2;
    if (tag == "s") {
      for (auto* s : {&back.file, &back.lumped}) {
        std::array<Complex, 3>& v = s->emplace_back();
        for (Complex& x : v) {
          double re = 0;
          double im = 0;
          words >> re >> im;
          x = {re, im};
        }
      }
    }
    if (tag != "row") continue;
    double f = 0;
    double a = 0;
    double b = 0;
    words >> f >> a >> b;
    back.f.push_back(f);
    back.s21_db.push_back(a);
    back.s11_db.push_back(b);
  }
  return back;
}

// S11, S21 and S22 of the file are those of the ladder built from its parts.
void ExpectTheLumpedLadder(const ReadBack& back) {
  ASSERT_EQ(back.file.size(), back.f.size());
  ASSERT_EQ(back.lumped.size(), back.f.size());
  const char* const names[] = {"S11", "S21", "S22"};
  for (std::size_t i = 0; i < back.f.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(std::abs(back.file[i][k] - back.lumped[i][k]), 0, 1e-9)
          << names[k] << " at " << back.f[i] << " Hz: " << back.file[i][k] << " in the file, "
          << back.lumped[i][k] << " built";
    }
  }
}

bool HaveScikitRf(const std::filesystem::path& dir) {
  if (!HavePython()) return false;
  return RunProcess({kPython, "-c", "import skrf"}, dir).status == 0;
}

TEST(Touchstone, ScikitRfReadsLossAndReturnLossOfEqualTerminations) {
  const test_support::ScratchDirectory dir("touchstone-equal");
  if (!HaveScikitRf(dir.path())) GTEST_SKIP() << "python3-scikit-rf is not installed";
  const test_support::DesignRun run = RunDesign(
      {FilterForm::BPF, Characteristic::WW, Termination::RR}, test_support::OverviewBandFields());
  ASSERT_TRUE(run.circuit.has_value());
  LadderCircuit circuit = *run.circuit;
  circuit.inductor_q = 120;
  circuit.capacitor_q = 400;
  ASSERT_EQ(TouchstoneVersionFor(circuit), TouchstoneVersion::V1_1);
  const std::vector<double> f = SweepFrequencies(300, 3000, 51, true);
  std::ostringstream file;
  WriteTouchstone(file, circuit, f);
  EXPECT_NE(file.str().find("\n# Hz S RI R 50\n"), std::string::npos);
  EXPECT_EQ(file.str().find("[Version]"), std::string::npos);
  const ReadBack back = ReadWithScikitRf(file.str(), circuit, dir.path());
  ASSERT_EQ(back.f.size(), f.size());
  EXPECT_EQ(back.z1, 50);
  EXPECT_EQ(back.z2, 50);
  ExpectTheLumpedLadder(back);
  for (std::size_t i = 0; i < f.size(); ++i) {
    const AnalysisPoint p = AnalyzeLadder(circuit, f[i]);
    EXPECT_NEAR(back.f[i], f[i], f[i] * 1e-15);
    EXPECT_NEAR(-back.s21_db[i], p.loss_db, 1e-9) << f[i];
    EXPECT_NEAR(-back.s11_db[i], p.return_loss_db, 1e-7) << f[i];
  }
}

TEST(Touchstone, UnequalLoadRoundTripsItsReference) {
  const test_support::ScratchDirectory dir("touchstone-unequal");
  if (!HaveScikitRf(dir.path())) GTEST_SKIP() << "python3-scikit-rf is not installed";
  // An even-order equal-ripple ladder ends in a load other than Z.
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.5"},
                                                                         {Field::As, "40"},
                                                                         {Field::Ws, "3"},
                                                                         {Field::Fc, "1k"},
                                                                         {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit.has_value());
  ASSERT_TRUE(run.circuit->load_resistance.has_value());
  const double rl = *run.circuit->load_resistance;
  ASSERT_GT(std::fabs(rl - 50), 1);
  ASSERT_EQ(TouchstoneVersionFor(*run.circuit), TouchstoneVersion::V2_0);
  const std::vector<double> f = SweepFrequencies(100, 5000, 31, true);
  std::ostringstream file;
  WriteTouchstone(file, *run.circuit, f);
  const std::string text = file.str();
  EXPECT_NE(text.find("[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n"), std::string::npos);
  EXPECT_NE(text.find("[Two-Port Data Order] 21_12\n[Number of Frequencies] 31\n[Reference]\n50 "),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "[End]\n");
  const ReadBack back = ReadWithScikitRf(text, *run.circuit, dir.path());
  ASSERT_EQ(back.f.size(), f.size());
  EXPECT_EQ(back.z1, 50);
  EXPECT_EQ(back.z2, rl);  // 17 digits carry the double exactly
  ExpectTheLumpedLadder(back);
  for (std::size_t i = 0; i < f.size(); ++i) {
    // |S21|² with power waves at the two references is the transducer gain.
    EXPECT_NEAR(-back.s21_db[i], AnalyzeLadder(*run.circuit, f[i]).loss_db, 1e-9) << f[i];
  }
}

TEST(Touchstone, IdealSourceAndOpenOutputTakeZ) {
  const std::map<Field, std::string> fields = {
      {Field::Ap, "1"}, {Field::As, "30"}, {Field::Ws, "2"}, {Field::Fc, "10k"}, {Field::Z, "600"}};
  const test_support::DesignRun zero_r =
      RunDesign({FilterForm::LPF, Characteristic::WW, Termination::ZeroR}, fields);
  const test_support::DesignRun r_inf =
      RunDesign({FilterForm::LPF, Characteristic::WW, Termination::RI}, fields);
  ASSERT_TRUE(zero_r.circuit && r_inf.circuit);
  const std::vector<double> f = {1e3, 1e4};
  std::ostringstream a;
  WriteTouchstone(a, *zero_r.circuit, f);
  EXPECT_NE(a.str().find("! Port 1 reference: Z = 600 ohm, since the source is an ideal voltage "
                         "source (0 ohm).\n"),
            std::string::npos);
  EXPECT_EQ(a.str().find("! Port 2 reference"), std::string::npos);
  std::ostringstream b;
  WriteTouchstone(b, *r_inf.circuit, f);
  EXPECT_NE(b.str().find("! Port 2 reference: Z = 600 ohm, since the output is open.\n"),
            std::string::npos);
  EXPECT_NE(b.str().find("# Hz S RI R 600\n"), std::string::npos);
  // Each data line: the frequency and eight numbers of 17 digits.
  std::istringstream lines(b.str());
  int data = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '!' || line[0] == '#' || line[0] == '[') continue;
    std::istringstream words(line);
    std::vector<double> v;
    for (double x; words >> x;)
      v.push_back(x);
    EXPECT_EQ(v.size(), 9u) << line;
    ++data;
  }
  EXPECT_EQ(data, 2);
  EXPECT_NE(b.str().find("10000 "), std::string::npos);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// An elliptic band-pass ladder's arms of two resonators, lossy, in both
// duals: scikit-rf reads the file, and it is the ladder that scikit-rf
// builds of the same lumped parts.
TEST(Touchstone, ArmsOfTwoResonatorsAreTheLumpedLadder) {
  const test_support::ScratchDirectory dir("touchstone-pairs");
  if (!HaveScikitRf(dir.path())) GTEST_SKIP() << "python3-scikit-rf is not installed";
  for (bool dual : {false, true}) {
    SCOPED_TRACE(dual ? "dual" : "shunt first");
    const test_support::DesignRun run =
        RunDesign({FilterForm::BPF, Characteristic::Elliptic, Termination::RR},
                  test_support::OverviewBandFields(), dual);
    ASSERT_TRUE(run.circuit.has_value());
    LadderCircuit circuit = *run.circuit;
    ASSERT_TRUE(HasTwoResonators(circuit.arms[1].kind));
    circuit.inductor_q = 90;
    circuit.capacitor_q = 300;
    const std::vector<double> f = SweepFrequencies(300, 3000, 41, true);
    std::ostringstream file;
    WriteTouchstone(file, circuit, f);
    const ReadBack back = ReadWithScikitRf(file.str(), circuit, dir.path());
    ASSERT_EQ(back.f.size(), f.size());
    ExpectTheLumpedLadder(back);
    for (std::size_t i = 0; i < f.size(); ++i)
      EXPECT_NEAR(-back.s21_db[i], AnalyzeLadder(circuit, f[i]).loss_db, 1e-9) << f[i];
  }
}

// Coupled-resonator ladders of both topologies, lossy: the file is the
// ladder that scikit-rf builds of the same lumped parts.
TEST(Touchstone, CoupledResonatorLaddersAreTheLumpedLadder) {
  const test_support::ScratchDirectory dir("touchstone-coupled");
  if (!HaveScikitRf(dir.path())) GTEST_SKIP() << "python3-scikit-rf is not installed";
  for (CouplingTopology topology : {CouplingTopology::TopC, CouplingTopology::TopL}) {
    SCOPED_TRACE(topology == CouplingTopology::TopC ? "top-C" : "top-L");
    test_support::DesignChoices choices;
    choices.coupling = topology;
    const test_support::DesignRun run =
        RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                  test_support::OverviewBandFields(), choices);
    ASSERT_TRUE(run.circuit.has_value());
    LadderCircuit circuit = *run.circuit;
    ASSERT_TRUE(circuit.arms[0].coupled_to.has_value());
    circuit.inductor_q = 80;
    circuit.capacitor_q = 500;
    const std::vector<double> f = SweepFrequencies(300, 3000, 41, true);
    std::ostringstream file;
    WriteTouchstone(file, circuit, f);
    const ReadBack back = ReadWithScikitRf(file.str(), circuit, dir.path());
    ASSERT_EQ(back.f.size(), f.size());
    ExpectTheLumpedLadder(back);
  }
}

}  // namespace
}  // namespace quarnel
