// The exported netlist, run by ngspice, against the analysis of the same
// ladder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/analysis_export.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/real_filter.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::RunDesign;
using test_support::RunProcess;

// An empty path counts as absent before access is asked, and the file must be executable by this
// process; every test here that needs ngspice skips, rather than fails, when this returns false.
bool HaveNgspice() {
  return !kNgspice.empty() && ::access(kNgspice.c_str(), X_OK) == 0;
}

// One row of the wrdata output: the frequency, then the real and imaginary parts of the complex
// v(out).
struct SpicePoint {
  double frequency;
  double re;
  double im;
};

// Runs the netlist with a control block that writes v(out) with 17 digits.
std::vector<SpicePoint> RunNgspice(const std::string& netlist, const std::filesystem::path& dir) {
  // The netlist is written unchanged and a separate wrapper includes it, so the control block that
  // writes the data belongs to the test and not to the netlist under test.
  const std::filesystem::path cir = dir / "ladder.cir";
  const std::filesystem::path data = dir / "out.txt";
  {
    // The inner braces close the stream, so the file is flushed before ngspice reads it.
    std::ofstream file(cir);
    file << netlist;
  }
  const std::filesystem::path wrapper = dir / "wrapper.cir";
  {
    std::ofstream file(wrapper);
    // With wr_singlescale set, wrdata writes the frequency column once rather than once per
    // vector, so each row holds exactly three numbers: frequency, real part and imaginary part.
    // The read loop below expects that layout. numdgt=17 prints enough digits for a double, so
    // printing does not limit the 1e-6 dB comparison.
    file << "* wrapper\n.include " << cir.string() << "\n.control\nset wr_singlescale\n"
         << "set numdgt=17\nrun\nwrdata " << data.string() << " v(out)\n.endc\n.end\n";
  }
  // -b runs ngspice in batch mode, with the scratch directory as the working directory.
  const test_support::ProcessResult run = RunProcess({kNgspice, "-b", wrapper.string()}, dir);
  // This check is non-fatal, so the function still returns whatever was written; a missing or
  // short data file then fails the caller's point-count check.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // It reads the netlist without a complaint: no warning, no singular matrix
  // at the operating point, no gmin or source stepping, no error.
  for (const char* complaint : {"arning", "ingular", "gmin", "stepping", "rror"}) {
    // Each fragment leaves out its first letter, so one search matches both the capitalised and
    // the lower-case form; for example "arning" is found in both "Warning" and "warning".
    EXPECT_EQ(run.out.find(complaint), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(complaint), std::string::npos) << run.err;
  }
  std::vector<SpicePoint> points;
  // If ngspice wrote no data, the stream is empty and the function returns an empty vector.
  std::istringstream in(test_support::ReadFile(data));
  SpicePoint p{};
  // Extraction stops at the first token that does not parse as a number, so a malformed or partial
  // row ends the read. p is reused for every row and copied into the vector.
  while (in >> p.frequency >> p.re >> p.im)
    points.push_back(p);
  return points;
}

// One ladder to compare: dual is passed on to RunDesign, and sweep is handed unchanged to
// SpiceNetlist.
struct Design {
  const char* name;
  Selections selections;
  bool dual;
  std::map<Field, std::string> fields;
  SpiceSweep sweep;
};

// kLow gives the cutoff Fc for the low-pass and high-pass designs; kBand gives the centre Fo and
// the bandwidth Fb for the band forms. The later tests reuse both maps.
const std::map<Field, std::string> kLow = {
    {Field::Ap, "0.5"}, {Field::As, "40"}, {Field::Ws, "2"}, {Field::Fc, "1k"}, {Field::Z, "50"}};
const std::map<Field, std::string> kBand = {{Field::Ap, "0.5"}, {Field::As, "40"},
                                            {Field::Ws, "3"},   {Field::Fo, "1k"},
                                            {Field::Fb, "200"}, {Field::Z, "75"}};

// For each design, every frequency that ngspice wrote is also analysed by AnalyzeLadder, and the
// two losses must agree within 1e-6 dB at each point.
TEST(SpiceNetlist, NgspiceAgreesWithTheAnalysisAcrossTheSweep) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const Design designs[] = {
      {"LPF W-W R-R",
       {FilterForm::LPF, Characteristic::WW, Termination::RR},
       false,
       kLow,
       {true, 20, 100, 10e3}},
      {"LPF T-W R-inf",
       {FilterForm::LPF, Characteristic::TW, Termination::RI},
       false,
       kLow,
       {false, 101, 10, 3e3}},
      {"HPF T-W 0-R",
       {FilterForm::HPF, Characteristic::TW, Termination::ZeroR},
       false,
       kLow,
       {true, 20, 100, 10e3}},
      {"BPF T-W R-R reversed",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       true,
       kBand,
       {true, 50, 300, 3e3}},
      {"BEF W-W R-inf",
       {FilterForm::BEF, Characteristic::WW, Termination::RI},
       false,
       kBand,
       {true, 50, 300, 3e3}},
      // Arms of two resonators: in parallel in the line, in series to
      // ground, and their band-stop forms.
      {"BPF elliptic R-R",
       {FilterForm::BPF, Characteristic::Elliptic, Termination::RR},
       false,
       kBand,
       {true, 50, 300, 3e3}},
      {"BPF elliptic R-R dual",
       {FilterForm::BPF, Characteristic::Elliptic, Termination::RR},
       true,
       kBand,
       {true, 50, 300, 3e3}},
      {"BEF elliptic R-R dual",
       {FilterForm::BEF, Characteristic::Elliptic, Termination::RR},
       true,
       kBand,
       {true, 50, 300, 3e3}},
      {"BEF elliptic 0-R",
       {FilterForm::BEF, Characteristic::Elliptic, Termination::ZeroR},
       false,
       kBand,
       {true, 50, 300, 3e3}},
  };
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const test_support::DesignRun run = RunDesign(d.selections, d.fields, d.dual);
    // An ASSERT inside the loop ends the whole test at the first design that yields no circuit.
    ASSERT_TRUE(run.circuit.has_value());
    const test_support::ScratchDirectory dir("spice");
    const std::vector<SpicePoint> points =
        RunNgspice(SpiceNetlist(*run.circuit, d.sweep), dir.path());
    // Requiring more than 20 points rejects a run that wrote few rows or none, which would
    // otherwise let the comparison loop pass with nothing checked.
    ASSERT_GT(points.size(), 20u);
    double worst = 0;
    for (const SpicePoint& p : points) {
      const AnalysisPoint a = AnalyzeLadder(*run.circuit, p.frequency);
      // At a transmission zero the output magnitude is 0 and its logarithm is not finite, so a
      // sweep point must never land on one.
      ASSERT_FALSE(a.transmission_zero) << p.frequency;
      // −20·log10 |v(out)| is the loss.
      const double spice_loss = -20 * std::log10(std::hypot(p.re, p.im));
      EXPECT_NEAR(a.loss_db, spice_loss, 1e-6) << p.frequency;
      // The largest absolute difference over all points is kept, so that it can be reported per
      // design below.
      worst = std::max(worst, std::fabs(a.loss_db - spice_loss));
    }
    char text[32];
    // %.3g keeps three significant digits; for example 2.3456e-08 becomes "2.35e-08".
    std::snprintf(text, sizeof text, "%.3g", worst);
    // d refers to an element of designs, so &d - designs is its index; the third design, for
    // example, is recorded as "worst_db_2".
    RecordProperty(std::string("worst_db_") + std::to_string(&d - designs), text);
  }
}

// The netlist is run directly, with no wrapper, so its own control block must run on its own and
// print vm(out).
TEST(SpiceNetlist, NgspiceRunsTheNetlistAsItStands) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR}, kBand, true);
  ASSERT_TRUE(run.circuit.has_value());
  const test_support::ScratchDirectory scratch("as-it-stands");
  const std::filesystem::path& dir = scratch.path();
  const std::filesystem::path cir = dir / "ladder.cir";
  {
    std::ofstream file(cir);
    file << SpiceNetlist(*run.circuit, {true, 10, 500, 2e3});
  }
  const test_support::ProcessResult result = RunProcess({kNgspice, "-b", cir.string()}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  // Finding "vm(out)" on stdout shows that the netlist's own print of the output magnitude ran.
  EXPECT_NE(result.out.find("vm(out)"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

// Far in the stopband of a high order the output underflows to 0; the
// printed magnitude still works there (vdb() failed with "argument out of
// range for db" and printed nothing).
TEST(SpiceNetlist, NgspicePrintsTheStopbandOfTheHighestOrders) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const test_support::DesignRun run =
      RunDesign({FilterForm::LPF, Characteristic::WW, Termination::RR}, {{Field::Ap, "3"},
                                                                         {Field::As, "2400"},
                                                                         {Field::Ws, "2"},
                                                                         {Field::Fc, "1k"},
                                                                         {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit.has_value());
  // An As of 2400 dB forces the order up to at least 399, pushing the stopband output down to
  // where it underflows.
  ASSERT_GE(DisplayedOrder(*run.circuit), 399);
  const test_support::ScratchDirectory scratch("highest-order");
  const std::filesystem::path cir = scratch.path() / "ladder.cir";
  {
    std::ofstream file(cir);
    file << SpiceNetlist(*run.circuit, {true, 10, 100, 100e3});
  }
  const test_support::ProcessResult result =
      RunProcess({kNgspice, "-b", cir.string()}, scratch.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("vm(out)"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
  // Stdout is checked too, so an error message printed there instead of on stderr also fails the
  // test.
  EXPECT_EQ(result.out.find("rror"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Rounded parts and constant-Q losses: the netlist carries the loss
// resistors, whose values follow the frequency. With lossy inductors alone
// the inner node of a series LC hangs on its loss resistor at the operating
// point.
TEST(SpiceNetlist, NgspiceAgreesWithTheLossyRoundedLadder) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  // An infinite Q means that kind of part is lossless; a finite Q makes the netlist carry loss
  // resistors for that kind.
  struct Case {
    const char* name;
    Selections selections;
    std::map<Field, std::string> fields;
    double ql;
    double qc;
    SpiceSweep sweep;
  };
  const Case cases[] = {
      {"BPF T-W R-R",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       kBand,
       80,
       400,
       {true, 50, 300, 3e3}},
      {"BPF T-W R-R, lossy inductors",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       kBand,
       100,
       std::numeric_limits<double>::infinity(),
       {true, 50, 300, 3e3}},
      {"BEF W-W R-R",
       {FilterForm::BEF, Characteristic::WW, Termination::RR},
       kBand,
       150,
       std::numeric_limits<double>::infinity(),
       {true, 50, 300, 3e3}},
      {"HPF T-W 0-R",
       {FilterForm::HPF, Characteristic::TW, Termination::ZeroR},
       kLow,
       std::numeric_limits<double>::infinity(),
       60,
       {true, 20, 100, 10e3}},
      {"BPF elliptic R-R",
       {FilterForm::BPF, Characteristic::Elliptic, Termination::RR},
       kBand,
       80,
       400,
       {true, 50, 300, 3e3}},
      {"BEF elliptic R-inf, lossy inductors",
       {FilterForm::BEF, Characteristic::Elliptic, Termination::RI},
       kBand,
       100,
       std::numeric_limits<double>::infinity(),
       {true, 50, 300, 3e3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::DesignRun run = RunDesign(c.selections, c.fields);
    ASSERT_TRUE(run.circuit.has_value());
    // The parts are rounded to E24, then given the case's Q values; the comparison below uses this
    // rounded, lossy circuit, not run.circuit.
    RealFilterOptions options;
    options.series = PreferredSeries::E24;
    options.q_inductor = c.ql;
    options.q_capacitor = c.qc;
    const LadderCircuit circuit = MakeRealCircuit(*run.circuit, options).circuit;
    const std::string netlist = SpiceNetlist(circuit, c.sweep);
    // std::isfinite(infinity) is false, so RQL elements must appear exactly when the inductor Q is
    // finite. The leading newline restricts the match to an element name at the start of a line.
    EXPECT_EQ(netlist.find("\nRQL") != std::string::npos, std::isfinite(c.ql));
    EXPECT_EQ(netlist.find("\nRQC") != std::string::npos, std::isfinite(c.qc));
    const test_support::ScratchDirectory dir("spice-lossy");
    const std::vector<SpicePoint> points = RunNgspice(netlist, dir.path());
    ASSERT_GT(points.size(), 20u);
    for (const SpicePoint& p : points) {
      const AnalysisPoint a = AnalyzeLadder(circuit, p.frequency);
      const double spice_loss = -20 * std::log10(std::hypot(p.re, p.im));
      EXPECT_NEAR(a.loss_db, spice_loss, 1e-6) << p.frequency;
    }
  }
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The netlist that quarnel-calc writes for an elliptic band-pass ladder,
// whose series arms are each a series LC beside a parallel LC: ngspice runs
// it without a complaint and its output is the loss of the analysis.
TEST(SpiceNetlist, QuarnelCalcWritesArmsOfTwoResonatorsThatNgspiceRuns) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const test_support::ScratchDirectory dir("spice-pairs");
  const std::filesystem::path cir = dir.path() / "bpf.cir";
  // The command-line values match kBand (bpf, Ap 0.5, As 40, fo 1k, fb 200, ws 3, Z 75), so the
  // netlist it writes describes the same ladder that RunDesign builds below.
  const test_support::ProcessResult calc = RunProcess(
      {QUARNEL_CALC_PATH, "--form", "bpf", "--char", "elliptic", "--ap", "0.5", "--as", "40",
       "--fo", "1k", "--fb", "200", "--ws", "3", "--z", "75", "--spice", cir.string()},
      dir.path());
  ASSERT_EQ(calc.status, 0) << calc.err;
  const std::string netlist = test_support::ReadFile(cir);
  // The leading newline and the trailing space match only element lines, not other text that
  // happens to contain these names.
  EXPECT_NE(netlist.find("\nL2a "), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("\nC2b "), std::string::npos) << netlist;
  const test_support::DesignRun run =
      RunDesign({FilterForm::BPF, Characteristic::Elliptic, Termination::RR}, kBand);
  ASSERT_TRUE(run.circuit.has_value());
  // The ladder built here must have the two-resonator kind in its second arm; otherwise the
  // comparison would not exercise such an arm.
  ASSERT_EQ(run.circuit->arms[1].kind, ArmKind::ResonatorsInParallel);
  const std::vector<SpicePoint> points = RunNgspice(netlist, dir.path());
  // The sweep is set by quarnel-calc here, not by the test, and it must yield more than 100 rows.
  ASSERT_GT(points.size(), 100u);
  for (const SpicePoint& p : points) {
    const AnalysisPoint a = AnalyzeLadder(*run.circuit, p.frequency);
    ASSERT_FALSE(a.transmission_zero) << p.frequency;
    EXPECT_NEAR(a.loss_db, -20 * std::log10(std::hypot(p.re, p.im)), 1e-6) << p.frequency;
  }
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The W-W and T-W ladders have a DC operating point, lossless or lossy, so
// their netlists read as they always have; an elliptic band-pass ladder has
// a loop of inductors (its shunt tanks and the parallel LC of a series arm),
// whose AC analysis goes without one.
TEST(SpiceNetlist, OnlyACircuitWithoutAnOperatingPointSkipsIt) {
  // The loops cover 4 forms × 2 characteristics × 3 terminations × 2 dual settings × 2 values of
  // As, which is 96 designs. Each is checked lossless and with inductor Q 50, giving 192 netlists.
  for (FilterForm form : {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF}) {
    for (Characteristic characteristic : {Characteristic::WW, Characteristic::TW}) {
      for (Termination termination : {Termination::RR, Termination::RI, Termination::ZeroR}) {
        for (bool dual : {false, true}) {
          for (const char* as : {"20", "45"}) {
            SCOPED_TRACE(std::string(FormText(form)) + " " + CharacteristicText(characteristic) +
                         " " + TerminationText(termination) + (dual ? " dual" : "") + " As " + as);
            // Band forms start from kBand and the others from kLow; As is then overridden with 20
            // or 45 to vary the order.
            std::map<Field, std::string> fields = IsBandForm(form) ? kBand : kLow;
            fields[Field::As] = as;
            const test_support::DesignRun run =
                RunDesign({form, characteristic, termination}, fields, dual);
            ASSERT_TRUE(run.circuit.has_value());
            // A copy of the circuit with only inductor_q changed, so the lossy netlist differs
            // from the lossless one by nothing else.
            LadderCircuit lossy = *run.circuit;
            lossy.inductor_q = 50;
            for (const LadderCircuit& c : {*run.circuit, lossy}) {
              // "noopac" must not appear anywhere in these netlists.
              EXPECT_EQ(SpiceNetlist(c, {true, 10, 100, 1e4}).find("noopac"), std::string::npos);
            }
          }
        }
      }
    }
  }
  const test_support::DesignRun elliptic =
      RunDesign({FilterForm::BPF, Characteristic::Elliptic, Termination::RR}, kBand);
  ASSERT_TRUE(elliptic.circuit.has_value());
  // For the elliptic band-pass ladder, the option must appear as a whole line, with a newline on
  // each side.
  EXPECT_NE(SpiceNetlist(*elliptic.circuit, {true, 10, 100, 1e4}).find("\n.options noopac\n"),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel
