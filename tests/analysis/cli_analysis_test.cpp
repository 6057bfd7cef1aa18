// quarnel-calc with --sweep, --check, --spice and --json, run as a user runs
// it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "design_run.h"
#include "filtertf/ladder_analysis.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::ProcessResult;
using test_support::ScratchDirectory;

const std::string kLowPass = "--char tw --ap 0.5 --as 40 --ws 2 --fc 1k --z 50";
const std::string kBandPass =
    "--form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50";
// Leaves --char out, so the band-stop designs take whatever characteristic quarnel-calc chooses
// when none is given.
const std::string kBandStop = "--form bef --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50";

// The words of a command line without quoting, split at spaces.
std::vector<std::string> Words(const std::string& text) {
  // Splits at runs of whitespace, so repeated spaces give no empty words and empty text gives no
  // words; a quoted value with a space would split in two.
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// Each test gets its own scratch directory, passed to every run it starts, so the files one run
// writes, such as a netlist, can be read back before the fixture goes away.
class CalcRun : public ::testing::Test {
 protected:
  // quarnel-calc with the words of `arguments`, then the arguments of
  // `more` as they are.
  ProcessResult Calc(const std::string& arguments, const std::vector<std::string>& more = {},
                     test_support::Stdout to = test_support::Stdout::File) {
    // The words of `arguments` come first and `more` is appended unsplit, so `more` can carry an
    // empty word or a path with spaces, which AnEmptySpiceFileNameIsABadOption and the --spice
    // tests rely on.
    std::vector<std::string> argv = {kCalc};
    for (const std::string& word : Words(arguments))
      argv.push_back(word);
    argv.insert(argv.end(), more.begin(), more.end());
    return test_support::RunProcess(argv, scratch_.path(), to);
  }
  const std::filesystem::path& dir() const { return scratch_.path(); }

 private:
  ScratchDirectory scratch_{"cli"};
};

// getline drops each newline and a final newline adds no empty last line, so a sweep of 21 points
// plus its header gives exactly 22 lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  // Starting with one empty part means n separators always yield n+1 parts and empty fields are
  // kept: "1000,transmission zero,0.000000," splits into four parts, the last one empty, and an
  // empty line into one empty part.
  std::vector<std::string> parts(1);
  for (char ch : line) {
    if (ch == separator)
      parts.emplace_back();
    else
      parts.back().push_back(ch);
  }
  return parts;
}

// No word of the text reads as NaN or infinity.
bool HasNanOrInf(const std::string& text) {
  std::string word;
  // A word is a run of letters, lowercased; digits, signs and punctuation end it. Looping one past
  // the end with a space sentinel tests the last word, so "-NaN" at the end of the text still
  // returns true, while "information" does not, since whole words are compared.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char ch = i < text.size() ? text[i] : ' ';
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
      continue;
    }
    if (word == "nan" || word == "inf" || word == "infinity") return true;
    word.clear();
  }
  return false;
}

TEST_F(CalcRun, SweepPrintsTheCsvAloneOnStdoutWithTheAnalysedValues) {
  // 21 logarithmic points from 100 Hz to 10 kHz: point 11 lies 10 of 20 steps along two decades,
  // 100·100^(1/2) = 1000 Hz, which the check of lines[11] below uses.
  const ProcessResult r = Calc(kLowPass + " --sweep 100:10k:21");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "frequency_hz,loss_db,return_loss_db,group_delay_s");
  // The results text went to stderr.
  EXPECT_NE(r.err.find("Order=5  As=42.039dB"), std::string::npos);
  // Stdout must hold only the CSV, so no results text may appear in it.
  EXPECT_EQ(r.out.find("Order="), std::string::npos);

  // The same design in process.
  const test_support::DesignRun run = test_support::RunDesign(
      {FilterForm::LPF, Characteristic::TW, Termination::RR}, {{Field::Ap, "0.5"},
                                                               {Field::As, "40"},
                                                               {Field::Ws, "2"},
                                                               {Field::Fc, "1k"},
                                                               {Field::Z, "50"}});
  ASSERT_TRUE(run.circuit.has_value());
  // Starting at 0 lets the first frequency be any positive value; after that each one must be
  // strictly above the previous.
  double previous = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Split(lines[i], ',');
    ASSERT_EQ(fields.size(), 4u) << lines[i];
    const double f = std::stod(fields[0]);
    EXPECT_GT(f, previous);
    previous = f;
    // Each CSV row is compared with the in-process analysis of the same specification at the
    // frequency the row printed.
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, f);
    EXPECT_NEAR(std::stod(fields[1]), p.loss_db, 1e-6) << lines[i];
    EXPECT_NEAR(std::stod(fields[2]), p.return_loss_db, 1e-6) << lines[i];
    // The frequency read back is rounded to 10 digits.
    EXPECT_NEAR(std::stod(fields[3]), p.group_delay_s, 1e-7 * p.group_delay_s) << lines[i];
  }
  EXPECT_EQ(Split(lines[1], ',')[0], "100");
  EXPECT_EQ(Split(lines[21], ',')[0], "10000");
  EXPECT_NEAR(std::stod(Split(lines[11], ',')[0]), 1000.0, 1e-6);
}

TEST_F(CalcRun, LinearSweepAndWordsForWhatIsNoNumber) {
  // BEF through its notch at fo: a transmission zero, reflected completely.
  const ProcessResult notch = Calc(kBandStop + " --sweep lin:500:1500:3");
  ASSERT_EQ(notch.status, 0) << notch.err;
  const std::vector<std::string> lines = Lines(notch.out);
  ASSERT_EQ(lines.size(), 4u);
  // At the notch the loss is printed as words, the return loss as 0 and the group delay as an
  // empty field, keeping four fields.
  EXPECT_EQ(lines[2], "1000,transmission zero,0.000000,");
  EXPECT_EQ(Split(lines[1], ',')[0], "500");
  EXPECT_EQ(Split(lines[3], ',')[0], "1500");
  EXPECT_FALSE(HasNanOrInf(notch.out));

  // An ideal source has no return loss: the field stays empty.
  const ProcessResult ideal = Calc(
      "--form hpf --char tw --term 0r --ap 0.5 --as 40 --ws 3 --fc 1k --z 50 "
      "--sweep 1m:1G:13");
  ASSERT_EQ(ideal.status, 0) << ideal.err;
  for (const std::string& line : Lines(ideal.out)) {
    // Skips the header, the only line starting with "frequency".
    if (line.rfind("frequency", 0) == 0) continue;
    EXPECT_EQ(Split(line, ',')[2], "") << line;
  }
  EXPECT_FALSE(HasNanOrInf(ideal.out));
  EXPECT_FALSE(HasNanOrInf(ideal.err));
}

TEST_F(CalcRun, CheckPassesAMetSpecificationAndFailsAShortOne) {
  const ProcessResult pass = Calc(kBandPass + " --check");
  ASSERT_EQ(pass.status, 0) << pass.out << pass.err;
  for (const char* edge : {" fc1=", " fc2=", " fs1=", " fs2="}) {
    const std::size_t at = pass.out.find(edge);
    ASSERT_NE(at, std::string::npos) << edge;
    // Takes the text from the edge name to the end of its line; when no newline follows, find
    // gives npos and substr keeps the rest of the output.
    const std::string line = pass.out.substr(at, pass.out.find('\n', at) - at);
    EXPECT_NE(line.find("PASS"), std::string::npos) << line;
  }
  EXPECT_NE(pass.out.find("0.500000 dB  <= Ap 0.500000 dB  PASS"), std::string::npos);
  EXPECT_NE(pass.out.find("46.087878 dB  >= As 40.000000 dB  PASS"), std::string::npos);

  // Order 7 reaches 39.970 dB at Ws = 1.9304 (the order rounding keeps it
  // below As): the stopband edge fails, the passband edge passes.
  const ProcessResult fail = Calc("--ap 3 --as 40 --ws 1.9304 --fc 1k --z 50 --check");
  // Status 3 marks a completed run whose check failed, as opposed to 2 for a bad option.
  EXPECT_EQ(fail.status, 3);
  EXPECT_NE(fail.out.find("3.000000 dB  <= Ap 3.000000 dB  PASS"), std::string::npos) << fail.out;
  EXPECT_NE(fail.out.find("39.970436 dB  >= As 40.000000 dB  FAIL"), std::string::npos) << fail.out;
}

TEST_F(CalcRun, JsonCarriesCircuitCheckAndSweep) {
  // With --json the circuit, the check and the sweep all go into one JSON document on stdout,
  // which must parse as a whole.
  const ProcessResult r = Calc(kBandStop + " --dual --json --check --sweep lin:500:1500:3");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const nlohmann::json& circuit = j.at("circuit");
  EXPECT_EQ(circuit.at("source").at("kind"), "resistive");
  EXPECT_EQ(circuit.at("source").at("resistance"), 50.0);
  EXPECT_EQ(circuit.at("load").at("resistance"), 50.0);
  const nlohmann::json& arms = circuit.at("arms");
  ASSERT_EQ(arms.size(), 6u);  // W-W order 12: six resonators, dual form starts in the line
  EXPECT_EQ(arms[0].at("placement"), "series");
  EXPECT_EQ(arms[0].at("kind"), "parallel LC");
  EXPECT_EQ(arms[1].at("placement"), "shunt");
  EXPECT_EQ(arms[1].at("kind"), "series LC");
  EXPECT_GT(arms[0].at("L").get<double>(), 0);
  EXPECT_GT(arms[0].at("C").get<double>(), 0);

  EXPECT_TRUE(j.at("check").at("all_pass").get<bool>());
  EXPECT_EQ(j.at("check").at("edges").size(), 4u);
  EXPECT_NEAR(j.at("check").at("passband_maximum").at("loss_db").get<double>(), 0.0, 1e-9);

  const nlohmann::json& points = j.at("sweep").at("points");
  ASSERT_EQ(points.size(), 3u);
  // A transmission zero carries null loss and group delay instead of a number, so the JSON never
  // holds NaN or infinity.
  EXPECT_TRUE(points[1].at("transmission_zero").get<bool>());
  EXPECT_TRUE(points[1].at("loss_db").is_null());
  EXPECT_TRUE(points[1].at("group_delay_s").is_null());
  EXPECT_FALSE(points[0].at("transmission_zero").get<bool>());
  EXPECT_TRUE(points[0].at("loss_db").is_number());
}

TEST_F(CalcRun, SpiceWritesANetlistThatNgspiceRuns) {
  const std::filesystem::path file = dir() / "bpf.cir";
  // The netlist path goes as its own word after --spice, into the scratch directory.
  const ProcessResult r = Calc(kBandPass + " --dual --spice", {file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string netlist = test_support::ReadFile(file);
  EXPECT_NE(netlist.find("\nVS src 0 DC 0 AC "), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("\nRS src in 50\n"), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("\nRL out 0 99.20278"), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("\n.ac dec 100 "), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("\n.end\n"), std::string::npos);

  // The netlist text is checked even without ngspice; only the simulation run is skipped when the
  // binary is absent or not executable.
  if (kNgspice.empty() || ::access(kNgspice.c_str(), X_OK) != 0)
    GTEST_SKIP() << "ngspice is not installed";
  const ProcessResult spice = test_support::RunProcess({kNgspice, "-b", file.string()}, dir());
  EXPECT_EQ(spice.status, 0) << spice.err;
  EXPECT_NE(spice.out.find("vm(out)"), std::string::npos);
}

TEST_F(CalcRun, SpiceToAnUnwritablePathFails) {
  const ProcessResult r = Calc(kLowPass + " --spice", {(dir() / "no/such/dir.cir").string()});
  // Status 4 marks a netlist that could not be written; the other results are still produced.
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot write the netlist"), std::string::npos) << r.err;
  // The results are printed all the same.
  EXPECT_EQ(r.out.rfind("Order=5", 0), 0u) << r.out;

  const ProcessResult json =
      Calc(kLowPass + " --json --spice", {(dir() / "no/such/dir.cir").string()});
  EXPECT_EQ(json.status, 4);
  // In JSON mode the document still parses and reports that the listing was made.
  EXPECT_TRUE(nlohmann::json::parse(json.out).at("listed").get<bool>());
}

TEST_F(CalcRun, SpiceOfANarrowRangeSweepsLinearly) {
  // 999 steps over 4e-8 decades are no whole number of points per decade.
  const std::filesystem::path file = dir() / "narrow.cir";
  // 1000 points from 1000 Hz to 1000.0001 Hz; the netlist must use a linear .ac with 1000 points
  // between the same two ends instead of a per-decade count.
  const ProcessResult r = Calc(kLowPass + " --sweep 1k:1.0000001k:1000 --spice", {file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test_support::ReadFile(file).find("\n.ac lin 1000 1000 1000.0001"), std::string::npos)
      << test_support::ReadFile(file);
}

TEST_F(CalcRun, AnEmptySpiceFileNameIsABadOption) {
  // Two spellings of an empty name: "--spice" followed by an empty word, and "--spice=" followed
  // by --check, where the next word must not be taken as the file name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--spice", ""}, {"--spice=", "--check"}}) {
    const ProcessResult r = Calc(kLowPass, args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("--spice: the file name is empty"), std::string::npos) << r.err;
  }
  // Confirms that no file named "--check" was created relative to the test process's current
  // directory.
  EXPECT_FALSE(std::filesystem::exists("--check"));
}

// Each of these once ended in std::terminate (exit 134): the passband
// maximum search reached a negative frequency.
TEST_F(CalcRun, CheckRunsForOrdersWhoseSearchOnceFaulted) {
  for (const char* design : {"--ap 3.0103 --as 250 --ws 10 --fc 1k --z 50",
                             "--form hpf --ap 0.1 --as 100 --ws 3 --fc 100 --z 75",
                             "--char tw --ap 0.5 --as 64 --ws 1.3 --fc 1k --z 50"}) {
    // Each design must run its check to the end with status 0 and report every band edge as
    // passing.
    const ProcessResult r = Calc(std::string(design) + " --check");
    EXPECT_EQ(r.status, 0) << design << "\n" << r.err;
    EXPECT_NE(r.out.find("All band edges PASS."), std::string::npos) << design;
  }
}

// A failed write on stdout is a failed run with a message; a reader that
// went away ends it quietly.
TEST_F(CalcRun, WriteErrorsOnStdoutAreReported) {
  // The extra options cover each kind of stdout output: plain results, JSON, the check and a long
  // sweep. Writing to a full or closed stdout must give status 5 and the message on stderr.
  for (const char* extra : {"", " --json", " --check", " --sweep 10:100k:500"}) {
    for (const test_support::Stdout to :
         {test_support::Stdout::Full, test_support::Stdout::Closed}) {
      SCOPED_TRACE(std::string(extra) + (to == test_support::Stdout::Full ? " full" : " closed"));
      const ProcessResult r = Calc(kLowPass + extra, {}, to);
      EXPECT_EQ(r.status, 5);
      EXPECT_NE(r.err.find("quarnel-calc: cannot write to stdout"), std::string::npos) << r.err;
    }
  }
  const ProcessResult gone = Calc(kLowPass, {}, test_support::Stdout::BrokenPipe);
  // A reader that closed the pipe still ends the run with a nonzero status, but without any
  // message on stderr.
  EXPECT_NE(gone.status, 0);
  EXPECT_EQ(gone.err, "");
}

TEST_F(CalcRun, AnalysisNeedsAListing) {
  // No Z: the specification is incomplete and nothing is listed.
  const ProcessResult r = Calc("--ap 0.5 --as 40 --ws 2 --fc 1k --check --sweep 1:2:3");
  // Status 1 with no listing: neither the check nor the sweep is run, so no CSV header reaches
  // stdout.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no element listing"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("frequency_hz"), std::string::npos);
}

TEST_F(CalcRun, BadSweepRangesAreRefusedWithAReason) {
  struct Bad {
    const char* range;
    const char* reason;
  };
  // Each range is refused with its reason: equal ends count as empty, 1e999 overflows a double,
  // and a single point or a fractional count is not an acceptable number of points.
  const Bad bads[] = {
      {"1k:100:10", "empty or reversed"},   {"100:100:10", "empty or reversed"},
      {"lin:2k:1k:5", "empty or reversed"}, {"0:1k:10", "must be above 0 Hz"},
      {"100:-1k:10", "must be above 0 Hz"}, {"abc:1k:10", "'abc' is not a number"},
      {"100:1e999:10", "is not a number"},  {"100:1k:x", "number of points"},
      {"100:1k:1", "number of points"},     {"100:1k:2.5", "number of points"},
      {"100:1k", "expected F1:F2:N"},       {"cube:100:1k:5", "neither lin nor log"},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.range);
    // Passed in the --sweep=RANGE form as one word; every refusal is status 2 with nothing written
    // to stdout.
    const ProcessResult r = Calc(kLowPass, {std::string("--sweep=") + bad.range});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("--sweep"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(bad.reason), std::string::npos) << r.err;
  }
}

TEST_F(CalcRun, HelpNamesTheNewOptionsAndExitStatuses) {
  // The help goes to stdout with status 0 and must name the sweep forms, the options and exit
  // statuses 3 and 4.
  const ProcessResult r = Calc("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"--sweep", "lin:F1:F2:N", "--check", "--spice", "transmission zero",
                           "3 when the listing", "4 when the --spice"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace quarnel
