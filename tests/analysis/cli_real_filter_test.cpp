// quarnel-calc with the options of the filter as built: rounded parts,
// losses, Monte Carlo and Touchstone, and their bad values.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "process_run.h"

namespace quarnel {
namespace {

using test_support::ProcessResult;
using test_support::ScratchDirectory;

// The design most cases extend: a T-W low-pass with 0.5 dB ripple, 40 dB at a stopband ratio of 2,
// a 1 kHz edge and 50 Ω. By the Chebyshev closed form, order 4 reaches only about 30.6 dB at Ws 2
// and order 5 about 42 dB, so the ladder has five parts, as the JSON test expects.
const std::string kLowPass = "--char tw --ap 0.5 --as 40 --ws 2 --fc 1k --z 50";

// Each test gets its own scratch directory made from "cli-real", so files written in one test are
// not seen by another.
class RealFilterCalc : public ::testing::Test {
 protected:
  // quarnel-calc with the words of `arguments`, then `more` as they are.
  ProcessResult Calc(const std::string& arguments, const std::vector<std::string>& more = {}) {
    // The executable's path is the first word, so the words of `arguments` become its options in
    // order.
    std::vector<std::string> argv = {kCalc};
    std::istringstream words(arguments);
    // Splitting on whitespace breaks any value that holds a space. A path or any other value that
    // must stay whole therefore goes in `more`, which is appended word for word.
    for (std::string word; words >> word;)
      argv.push_back(word);
    argv.insert(argv.end(), more.begin(), more.end());
    // The scratch directory is passed to RunProcess with the words. The result carries the exit
    // status, standard output and standard error.
    return test_support::RunProcess(argv, scratch_.path());
  }
  // Tests build the paths of the files the tool writes from here.
  const std::filesystem::path& dir() const { return scratch_.path(); }

 private:
  ScratchDirectory scratch_{"cli-real"};
};

TEST_F(RealFilterCalc, BadValuesExitWithTwoAndSayWhy) {
  // The cases cover an unknown and an empty series, a Q at or below zero or not numeric,
  // tolerances outside 0 to 100 %, and trial counts that are zero, fractional or in exponent form.
  // They also cover a negative seed, a seed one past the largest 64-bit unsigned value, an unknown
  // distribution, and --optimize without --series, with a target yield of 0, above 100 % or not a
  // number, or together with --rl.
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"--series E5", "--series: 'E5' is not one of E3|E6|E12|E24|E48|E96|E192"},
      {"--series=", "--series: '' is not one of"},
      {"--ql 0", "--ql: the Q must be above 0, got '0'"},
      {"--qc=-5", "--qc: the Q must be above 0, got '-5'"},
      {"--ql abc", "--ql: 'abc' is not a number"},
      {"--tolerance 101%", "--tolerance: the tolerance must lie from 0 to 100 %, got '101%'"},
      {"--tol-l=-1%", "--tol-l: the tolerance must lie from 0 to 100 %, got '-1%'"},
      {"--tol-c x", "--tol-c: 'x' is not a percentage"},
      {"--tolerance 5% --trials 0", "--trials: the number of trials must be a whole number from 1"},
      {"--trials 2.5", "--trials: the number of trials must be a whole number"},
      {"--trials 1e9", "--trials: the number of trials must be a whole number"},
      {"--seed -1", "--seed: the seed must be a whole number"},
      {"--seed 18446744073709551616", "--seed: the seed must be a whole number"},
      {"--distribution gauss", "--distribution: 'gauss' is not one of uniform|normal"},
      {"--optimize --tolerance 5%", "--optimize needs --series"},
      {"--optimize --series E24 --target-yield 0", "--target-yield: the target must be a"},
      {"--optimize --series E24 --target-yield 101%", "--target-yield: the target must be a"},
      {"--optimize --series E24 --target-yield x", "--target-yield: the target must be a"},
      {"--optimize --series E24 --rl 75", "--optimize: the yield search keeps the ladder's own"},
  };
  for (const auto& c : cases) {
    // All cases share one test, so the trace tags each failure with the options of its case.
    SCOPED_TRACE(c.options);
    // Each bad option is appended to the valid low-pass, so any refusal can only come from the
    // appended option.
    const ProcessResult r = Calc(kLowPass + " " + c.options);
    EXPECT_EQ(r.status, 2);
    // The message is searched for, not compared, so each case gives only the start of the text.
    // That text must follow the program name, a colon and a space.
    EXPECT_NE(r.err.find(std::string("quarnel-calc: ") + c.message), std::string::npos) << r.err;
    // A refusal leaves standard output empty, with no partial result.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(RealFilterCalc, PartBeyondThePreferredDecadesGivesNoCircuitInJson) {
  // Z = 1 TΩ at 1 GHz: the capacitors lie far below the E24 decades.
  const ProcessResult r = Calc("--ap 3 --as 40 --fc 1G --fs 2G --z 1T --series E24 --json");
  // Although the run fails with status 2, standard output still holds a JSON object. The object
  // says the ladder was listed but carries neither the circuit nor the real-part section.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("quarnel-calc: "), std::string::npos) << r.err;
  // parse throws if standard output is not JSON, which fails the test.
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_TRUE(j.at("listed").get<bool>());
  EXPECT_FALSE(j.contains("circuit")) << j.dump();
  EXPECT_FALSE(j.contains("real"));
}

TEST_F(RealFilterCalc, HelpNamesTheOptionsWithExamples) {
  const ProcessResult r = Calc("--help");
  EXPECT_EQ(r.status, 0);
  // --help exits with 0, and its text must contain every option of the real filter, the percentile
  // column name, two usage examples and the sentence about exit status 4 for files that cannot be
  // written.
  for (const char* text :
       {"--series", "--ql", "--qc", "--tolerance", "--tol-l", "--tol-c", "--trials", "--seed",
        "--distribution", "--touchstone", "loss_p95_db", "--series E24 --ql 100 --qc 500",
        "--tolerance 5% --trials 10000 --seed 1", "4 when the --spice or --touchstone"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// A suggestion that combines changes lists them in the JSON, and typing
// each back in as its option gives the stated yield and part list.
TEST_F(RealFilterCalc, CombinedSuggestionTypedInGivesItsYield) {
  // A steep T-W edge at 7.3 MHz against 10 MHz, with 600 trials. Both runs share these words, so
  // the runs differ only in the options the suggestion gives.
  const std::string steep =
      "--char tw --ap 0.1 --as 60 --fc 7.3M --fs 10M --z 50 --optimize "
      "--trials 600 --json";
  // Starting from E12 parts and 10 % tolerance, the yield search must end with status 3, and its
  // suggestion must be of the combined kind with at least two changes.
  const ProcessResult r = Calc(steep + " --series E12 --tolerance 10%");
  ASSERT_EQ(r.status, 3) << r.err;
  const nlohmann::json s = nlohmann::json::parse(r.out).at("optimization").at("suggestion");
  ASSERT_EQ(s.at("kind"), "combined") << s.dump();
  ASSERT_GE(s.at("changes").size(), 2U);
  // These are the starting values; each listed change overwrites its own entry. std::map keeps the
  // options sorted, so the second command line is the same on every run.
  std::map<std::string, std::string> options = {{"--series", "E12"}, {"--tolerance", "10%"}};
  for (const nlohmann::json& change : s.at("changes")) {
    if (change == "tolerance") {
      // std::to_string prints six decimals, as in 5.000000%, so the parser must accept that form.
      options["--tolerance"] = std::to_string(s.at("tolerance_pct").get<double>()) + "%";
    } else if (change == "series") {
      options["--series"] = s.at("series").get<std::string>();
    } else if (change == "order") {
      options["--order"] = std::to_string(s.at("order").get<int>());
    } else {
      // No Q option is given in either run, so a change of Q counts as a failure.
      ADD_FAILURE() << "a lossless ladder needs no other Q: " << change;
    }
  }
  std::vector<std::string> typed;
  // Each option and its value go in as two separate words through `more`, so no splitting applies
  // to them.
  for (const auto& [option, value] : options)
    typed.insert(typed.end(), {option, value});
  const ProcessResult again = Calc(steep, typed);
  // The typed-in suggestion must run with status 0, where the first run ended with 3.
  ASSERT_EQ(again.status, 0) << again.err;
  const nlohmann::json o = nlohmann::json::parse(again.out).at("optimization");
  // Both runs use the same trial count and the same default seed, so their draws repeat and the
  // yields can be compared exactly.
  EXPECT_DOUBLE_EQ(o.at("yield").get<double>(), s.at("yield").get<double>());
  ASSERT_EQ(o.at("parts").size(), s.at("part_list").size());
  // The part values are compared one by one, in the order the two lists give.
  for (std::size_t i = 0; i < o.at("parts").size(); ++i)
    EXPECT_EQ(o.at("parts")[i].at("value"), s.at("part_list")[i].at("value"));
}

TEST_F(RealFilterCalc, TouchstoneThatCannotBeWrittenExitsWithFour) {
  // The path runs through directories that do not exist inside the scratch directory, so the file
  // cannot be opened.
  const ProcessResult r = Calc(kLowPass, {"--touchstone", (dir() / "no/such/dir/x.s2p").string()});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot write the Touchstone file"), std::string::npos) << r.err;
}

TEST_F(RealFilterCalc, SweepGainsThePercentileColumns) {
  // E24 parts, inductor Q 150 and 2 % tolerance, with 500 trials at five points from 100 Hz to 10
  // kHz.
  const ProcessResult r =
      Calc(kLowPass + " --series E24 --ql 150 --tolerance 2% --trials 500 --sweep 100:10k:5");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header;
  std::getline(lines, header);
  // The four nominal columns come first and the five spread columns follow, nine in all.
  EXPECT_EQ(header,
            "frequency_hz,loss_db,return_loss_db,group_delay_s,loss_min_db,loss_p5_db,"
            "loss_p50_db,loss_p95_db,loss_max_db");
  int rows = 0;
  // Every data row must hold eight commas, that is nine cells. The count runs to the end of
  // standard output, so any extra line there would break the row count of five.
  for (std::string line; std::getline(lines, line); ++rows)
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 8) << line;
  EXPECT_EQ(rows, 5);
  // The summary goes to standard error, so standard output stays a pure CSV table. Without --seed
  // the run reports seed 1, and capacitors with no Q given are reported as lossless.
  EXPECT_NE(r.err.find("Parts rounded to E24:"), std::string::npos);
  EXPECT_NE(r.err.find("Part Q: inductors 150.0, capacitors lossless"), std::string::npos);
  EXPECT_NE(r.err.find("Monte Carlo: 500 trials, seed 1, uniform"), std::string::npos);
}

// The spread in the JSON object is written point by point; it is the one
// of the CSV table of the same run.
TEST_F(RealFilterCalc, JsonSpreadIsTheCsvSpread) {
  // Both runs share every option, including seed 4, so their Monte Carlo draws are the same.
  const std::string run = kLowPass + " --series E24 --ql 150 --tolerance 2% --trials 300 --seed 4";
  const ProcessResult csv = Calc(run + " --sweep 100:10k:7");
  const ProcessResult json = Calc(run + " --sweep 100:10k:7 --json");
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json spread =
      nlohmann::json::parse(json.out).at("real").at("monte_carlo").at("sweep");
  // Seven sweep points were asked for, so the JSON must hold seven objects.
  ASSERT_EQ(spread.size(), 7u);
  std::istringstream lines(csv.out);
  std::string line;
  // This skips the CSV header.
  std::getline(lines, line);
  for (const nlohmann::json& point : spread) {
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<double> columns;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');)
      columns.push_back(std::stod(cell));
    ASSERT_EQ(columns.size(), 9u);
    // Frequencies must agree to a part in a billion. Losses must agree to 1e-6 dB, which allows
    // for the rounding of the CSV text.
    EXPECT_NEAR(point.at("frequency_hz").get<double>(), columns[0], 1e-9 * columns[0]);
    // The keys are listed in the order of CSV columns 4 to 8.
    const char* keys[] = {"loss_min_db", "loss_p5_db", "loss_p50_db", "loss_p95_db", "loss_max_db"};
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(point.at(keys[k]).get<double>(), columns[static_cast<std::size_t>(4 + k)], 1e-6)
          << keys[k];
  }
}

// A sweep keeps every trial's loss at a frequency at once: beyond the
// trials that its memory holds, the run is refused before it starts.
TEST_F(RealFilterCalc, SweepBeyondTheTrialsItHoldsIsRefused) {
  // The count is one trial more than the limit of 8000000 that the message names. The run is
  // refused with status 2 and prints nothing on standard output.
  const ProcessResult r = Calc(kLowPass + " --tolerance 5% --trials 8000001 --sweep 100:10k:5");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("quarnel-calc: a Monte Carlo analysis over a sweep"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("at most 8000000 trials, got 8000001"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(RealFilterCalc, JsonCarriesTheRoundedPartsTheQAndTheMonteCarlo) {
  // E96 parts, inductor Q 200, lossless capacitors through inf, separate tolerances of 3 % for
  // inductors and 1 % for capacitors, a normal distribution, and --check.
  const ProcessResult r = Calc(kLowPass +
                               " --series E96 --ql 200 --qc inf --tol-l 3% --tol-c 1% --trials 400 "
                               "--seed 9 --distribution normal --check --json");
  // --check may find the spec missed, so status 3 is accepted as well as 0.
  ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const nlohmann::json& real = j.at("real");
  EXPECT_EQ(real.at("series"), "E96");
  EXPECT_EQ(real.at("q_inductor"), 200.0);
  // An infinite capacitor Q is written as null, since JSON has no infinity.
  EXPECT_TRUE(real.at("q_capacitor").is_null());
  // There is one rounded part per arm of the order-5 ladder.
  EXPECT_EQ(real.at("parts").size(), 5u);
  // A finite inductor Q must add loss at midband.
  EXPECT_GT(real.at("midband_loss").at("added_db").get<double>(), 0);
  const nlohmann::json& mc = real.at("monte_carlo");
  EXPECT_EQ(mc.at("trials"), 400);
  EXPECT_EQ(mc.at("seed"), 9);
  EXPECT_EQ(mc.at("distribution"), "normal");
  const double y = mc.at("yield").get<double>();
  EXPECT_GE(y, 0);
  EXPECT_LE(y, 1);
  // The 95 % interval must bracket the yield.
  EXPECT_LE(mc.at("yield_ci95").at("low").get<double>(), y);
  EXPECT_GE(mc.at("yield_ci95").at("high").get<double>(), y);
  // The same seed again gives the same numbers.
  const ProcessResult again = Calc(kLowPass +
                                   " --series E96 --ql 200 --qc inf --tol-l 3% --tol-c 1% "
                                   "--trials 400 --seed 9 --distribution normal --check --json");
  // Comparing the whole "real" objects checks every field at once, the Monte Carlo figures
  // included.
  EXPECT_EQ(nlohmann::json::parse(again.out).at("real"), real);
  // The circuit analysed is the rounded one.
  EXPECT_EQ(j.at("circuit").at("arms").at(0).at("C"), real.at("parts").at(0).at("preferred"));
}

TEST_F(RealFilterCalc, NetlistHoldsRoundedValuesAndLossResistors) {
  // The netlist is written to a file in the scratch directory, and the path is passed through
  // `more` so it stays whole.
  const std::string cir = (dir() / "lpf.cir").string();
  const ProcessResult r = Calc(kLowPass + " --series E12 --ql 80 --qc 300", {"--spice", cir});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string netlist = test_support::ReadFile(cir);
  // Values are written with 17 significant digits, so the E12 value 5.6 µF shows its binary
  // rounding. C1 runs from the input node to ground.
  EXPECT_NE(netlist.find("\nC1 in 0 5.5999999999999997e-06\n"), std::string::npos) << netlist;
  // The capacitor's loss is a resistor, RQC1, across the same two nodes, with its value given as
  // an expression in braces.
  EXPECT_NE(netlist.find("\nRQC1 in 0 r={"), std::string::npos) << netlist;
  // The inductor's loss is a resistor in series with it, reached through the extra node ql1
  // between L1 and n1.
  EXPECT_NE(netlist.find("\nL1 in ql1 0.01\nRQL1 ql1 n1 r={"), std::string::npos) << netlist;
}

TEST_F(RealFilterCalc, CheckNamesTheLadderItMeasured) {
  // Rounding to a series or giving a finite inductor Q makes the check measure the ladder as
  // built. An infinite capacitor Q alone changes nothing, so the check stays on the listed ladder.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Check of the listed ladder:"},
      {" --series E12", "Check of the ladder as built:"},
      {" --ql 80", "Check of the ladder as built:"},
      {" --qc inf", "Check of the listed ladder:"},
  };
  for (const auto& [options, heading] : cases) {
    // Each case's options and --check are appended to the low-pass, and the heading is searched
    // for on standard output.
    const ProcessResult r = Calc(kLowPass + options + " --check");
    EXPECT_NE(r.out.find(heading), std::string::npos) << options << "\n" << r.out;
  }
}

}  // namespace
}  // namespace quarnel
