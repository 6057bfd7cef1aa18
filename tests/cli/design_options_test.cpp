// quarnel-calc's choices beyond the main window, run in-process: the new
// characteristics, a forced order, a load resistance, the listing of arms
// and its JSON, and the combinations it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/calc_command.h"

namespace quarnel {
namespace {

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

CommandRun Command(std::vector<std::string> args, const std::vector<std::string>& more = {}) {
  args.insert(args.end(), more.begin(), more.end());
  std::ostringstream out;
  std::ostringstream err;
  CommandRun run;
  run.status = RunCalcCommand(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

const std::vector<std::string> kLowPass = {"--ap", "3",    "--as", "40",  "--fc",
                                           "1k",   "--ws", "2",    "--z", "50"};
const std::vector<std::string> kBandPass = {"--form", "bpf",  "--ap", "0.5",  "--as", "40",  "--fo",
                                            "1k",     "--fb", "200",  "--ws", "3",    "--z", "50"};

TEST(DesignOptions, BadCombinationsExitTwoNamingTheOption) {
  struct Case {
    std::vector<std::string> design;
    std::vector<std::string> options;
    const char* message;  // after "quarnel-calc: --rl: " or "quarnel-calc: --order: "
  };
  const Case cases[] = {
      {kLowPass, {"--char", "elliptic", "--rl", "100"}, "elliptic ladders have equal"},
      {kLowPass, {"--term", "ri", "--rl", "100"}, "a load resistance is for ladders"},
      {kLowPass, {"--term", "0r", "--char", "bessel", "--rl", "1k"}, "(--term rr), not 0r"},
      {kLowPass, {"--rl", "0"}, "the load resistance must be above 0 ohm, got '0'"},
      {kLowPass, {"--rl", "-50"}, "the load resistance must be above 0 ohm"},
      {kLowPass, {"--rl", "fifty"}, "'fifty' is not a resistance"},
      {kLowPass, {"--rl", "50 ohm"}, "'50 ohm' is not a resistance"},
      {kBandPass, {"--order", "7"}, "BPF and BEF ladders have an even order"},
      {kLowPass, {"--order", "0"}, "the order must be a whole number from 1 to 400"},
      {kLowPass, {"--order", "401"}, "the order must be a whole number from 1 to 400"},
      {kLowPass, {"--order", "5.5"}, "got '5.5'"},
      {kLowPass,
       {"--char", "elliptic", "--order", "26"},
       "elliptic ladders of LPF go up to "
       "order 25, got 26"},
      {kBandPass,
       {"--char", "bessel", "--order", "42"},
       "bessel ladders of BPF go up to order "
       "40, got 42"},
      {kLowPass, {"--rl", "100", "--order", "21"}, "ww ladders with a load resistance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    const CommandRun run = Command(c.design, c.options);
    EXPECT_EQ(run.status, kCalcUsageError);
    EXPECT_TRUE(run.out.empty());
    const std::string option = c.options[c.options.size() - 2];
    EXPECT_EQ(run.err.rfind("quarnel-calc: " + option + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// The forced order's report is what that order reaches: for W-W at Ws = 2,
// As = 10·log10(1 + ε²·2^2n) with ε² = 10^(Ap/10) − 1.
TEST(DesignOptions, AForcedOrderReportsWhatItReaches) {
  for (int n : {3, 6, 11}) {
    SCOPED_TRACE(n);
    const CommandRun run = Command(kLowPass, {"--order", std::to_string(n)});
    ASSERT_EQ(run.status, 0) << run.err;
    const double as = 10 * std::log10(1 + (std::pow(10, 0.3) - 1) * std::pow(2.0, 2 * n));
    char line[64];
    std::snprintf(line, sizeof line, "Order=%d  As=%.3fdB\n", n, as);
    EXPECT_EQ(run.out.rfind(line, 0), 0u) << run.out;
    // The listing then has the order's elements: n arms in (n + 1)/2 lines.
    std::istringstream lines(run.out);
    int listed = 0;
    for (std::string l; std::getline(lines, l);)
      listed += l.rfind("L", 0) == 0 || l.rfind("   ", 0) == 0;
    EXPECT_EQ(listed, (n + 1) / 2);
  }
  // A band form's order counts both parts of every resonator.
  const CommandRun band = Command(kBandPass, {"--char", "legendre", "--order", "10"});
  ASSERT_EQ(band.status, 0) << band.err;
  EXPECT_EQ(band.out.rfind("Order=10  As=", 0), 0u) << band.out;
}

// A load the ladder cannot match costs the same loss at every frequency,
// stated after the listing: for an odd W-W order 10·log10((1 + r)²/4r).
TEST(DesignOptions, ALoadResistanceIsListedWithItsFlatLoss) {
  const CommandRun run = Command(kLowPass, {"--rl", "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nLoad= 100.0000 Ω\n"), std::string::npos) << run.out;
  char flat[64];
  std::snprintf(flat, sizeof flat, "\nFlat loss=%10.4fdB\n", 10 * std::log10(9.0 / 8.0));
  EXPECT_NE(run.out.find(flat), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;

  // An even order ends in a larger load only in series-first form.
  const CommandRun even = Command({"--char", "bessel", "--ap", "3", "--as", "20", "--fc", "1k",
                                   "--ws", "3", "--z", "50", "--rl", "100", "--order", "4"});
  EXPECT_EQ(even.status, 1);
  EXPECT_NE(even.err.find("偶数次の回路は、負荷抵抗がZより大きいと直列腕から始まる形"),
            std::string::npos)
      << even.err;
  EXPECT_EQ(Command({"--char", "bessel", "--ap", "3", "--as", "20", "--fc", "1k", "--ws", "3",
                     "--z", "50", "--rl", "100", "--order", "4", "--dual"})
                .status,
            0);
}

TEST(DesignOptions, NoOrderWithinReachIsRefusedWithWhatTheHighestReaches) {
  const CommandRun run = Command(
      {"--char", "bessel", "--ap", "3", "--as", "80", "--fc", "1k", "--ws", "2", "--z", "50"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_NE(run.err.find("ベッセル特性で設計できる次数は20次までです。"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("As=80.000dB に届きません"), std::string::npos) << run.err;
}

// The JSON circuit and elements of an elliptic band-pass ladder: an arm of
// two resonators gives its series LC as La, Ca and its parallel LC as Lb,
// Cb, and its listing lines as parts "a" and "b".
TEST(DesignOptions, JsonDescribesArmsOfTwoResonatorsCompletely) {
  const CommandRun run = Command(kBandPass, {"--char", "elliptic", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j.at("selections").at("char"), "elliptic");
  const nlohmann::json& arms = j.at("circuit").at("arms");
  ASSERT_EQ(arms.size(), 3u);
  EXPECT_EQ(arms[0].at("kind"), "parallel LC");
  EXPECT_GT(arms[0].at("L").get<double>(), 0);
  const nlohmann::json& pair = arms[1];
  EXPECT_EQ(pair.at("kind"), "series LC in parallel with parallel LC");
  EXPECT_EQ(pair.at("placement"), "series");
  for (const char* part : {"La", "Ca", "Lb", "Cb"})
    EXPECT_GT(pair.at(part).get<double>(), 0) << part;
  EXPECT_FALSE(pair.contains("L"));
  const nlohmann::json& elements = j.at("elements");
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[1].at("part"), "a");
  EXPECT_EQ(elements[2].at("part"), "b");
  EXPECT_EQ(elements[1].at("L"), pair.at("La"));
  EXPECT_EQ(elements[2].at("C"), pair.at("Cb"));
  // The lines name the parts as the elements do.
  const std::vector<std::string> lines = j.at("lines");
  EXPECT_EQ(lines[5].rfind("L 2a=", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6].rfind("L 2b=", 0), 0u) << lines[6];

  // The dual form: series LC in the line, two resonators in series to
  // ground.
  const CommandRun dual = Command(kBandPass, {"--char", "elliptic", "--json", "--dual"});
  const nlohmann::json d = nlohmann::json::parse(dual.out);
  EXPECT_EQ(d.at("circuit").at("arms")[0].at("kind"), "series LC");
  EXPECT_EQ(d.at("circuit").at("arms")[1].at("kind"), "series LC in series with parallel LC");
  EXPECT_EQ(d.at("circuit").at("arms")[1].at("placement"), "shunt");
}

TEST(DesignOptions, HelpTellsTheNewChoicesAndTheEvenOrderModification) {
  const CommandRun run = Command({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* text : {"--order", "--rl", "elliptic", "bessel", "legendre", "type C", "type B",
                           "L ka", "La and Ca", "Flat loss="})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace quarnel
