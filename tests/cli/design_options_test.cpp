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

struct CalcRun {
  int status = -1;
  std::string out;
  std::string err;
};

CalcRun Calc(std::vector<std::string> args, const std::vector<std::string>& more = {}) {
  args.insert(args.end(), more.begin(), more.end());
  std::ostringstream out;
  std::ostringstream err;
  CalcRun run;
  run.status = RunCalcCommand(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

const std::vector<std::string> kLowPassArgs = {"--ap", "3",    "--as", "40",  "--fc",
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
      {kLowPassArgs, {"--char", "elliptic", "--rl", "100"}, "elliptic ladders have equal"},
      {kLowPassArgs, {"--term", "ri", "--rl", "100"}, "a load resistance is for ladders"},
      {kLowPassArgs, {"--term", "0r", "--char", "bessel", "--rl", "1k"}, "(--term rr), not 0r"},
      {kLowPassArgs, {"--rl", "0"}, "the load resistance must be above 0 ohm, got '0'"},
      {kLowPassArgs, {"--rl", "-50"}, "the load resistance must be above 0 ohm"},
      {kLowPassArgs, {"--rl", "fifty"}, "'fifty' is not a resistance"},
      {kLowPassArgs, {"--rl", "50 ohm"}, "'50 ohm' is not a resistance"},
      {kBandPass, {"--order", "7"}, "BPF and BEF ladders have an even order"},
      {kLowPassArgs, {"--order", "0"}, "the order must be a whole number from 1 to 400"},
      {kLowPassArgs, {"--order", "401"}, "the order must be a whole number from 1 to 400"},
      {kLowPassArgs, {"--order", "5.5"}, "got '5.5'"},
      {kLowPassArgs,
       {"--char", "elliptic", "--order", "26"},
       "elliptic ladders of LPF go up to "
       "order 25, got 26"},
      {kBandPass,
       {"--char", "bessel", "--order", "42"},
       "bessel ladders of BPF go up to order "
       "40, got 42"},
      {kLowPassArgs, {"--rl", "100", "--order", "21"}, "ww ladders with a load resistance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    const CalcRun run = Calc(c.design, c.options);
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
    const CalcRun run = Calc(kLowPassArgs, {"--order", std::to_string(n)});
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
  const CalcRun band = Calc(kBandPass, {"--char", "legendre", "--order", "10"});
  ASSERT_EQ(band.status, 0) << band.err;
  EXPECT_EQ(band.out.rfind("Order=10  As=", 0), 0u) << band.out;
}

// A load the ladder cannot match costs the same loss at every frequency,
// stated after the listing: for an odd W-W order 10·log10((1 + r)²/4r).
TEST(DesignOptions, ALoadResistanceIsListedWithItsFlatLoss) {
  const CalcRun run = Calc(kLowPassArgs, {"--rl", "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nLoad= 100.0000 Ω\n"), std::string::npos) << run.out;
  char flat[64];
  std::snprintf(flat, sizeof flat, "\nFlat loss=%10.4fdB\n", 10 * std::log10(9.0 / 8.0));
  EXPECT_NE(run.out.find(flat), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;

  // An even order ends in a larger load only in series-first form.
  const CalcRun even = Calc({"--char", "bessel", "--ap", "3", "--as", "20", "--fc", "1k", "--ws",
                             "3", "--z", "50", "--rl", "100", "--order", "4"});
  EXPECT_EQ(even.status, 1);
  EXPECT_NE(even.err.find("偶数次の回路は、負荷抵抗がZより大きいと直列腕から始まる形"),
            std::string::npos)
      << even.err;
  EXPECT_EQ(Calc({"--char", "bessel", "--ap", "3", "--as", "20", "--fc", "1k", "--ws", "3", "--z",
                  "50", "--rl", "100", "--order", "4", "--dual"})
                .status,
            0);
}

TEST(DesignOptions, NoOrderWithinReachIsRefusedWithWhatTheHighestReaches) {
  const CalcRun run =
      Calc({"--char", "bessel", "--ap", "3", "--as", "80", "--fc", "1k", "--ws", "2", "--z", "50"});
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
  const CalcRun run = Calc(kBandPass, {"--char", "elliptic", "--json"});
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
  const CalcRun dual = Calc(kBandPass, {"--char", "elliptic", "--json", "--dual"});
  const nlohmann::json d = nlohmann::json::parse(dual.out);
  EXPECT_EQ(d.at("circuit").at("arms")[0].at("kind"), "series LC");
  EXPECT_EQ(d.at("circuit").at("arms")[1].at("kind"), "series LC in series with parallel LC");
  EXPECT_EQ(d.at("circuit").at("arms")[1].at("placement"), "shunt");
}

TEST(DesignOptions, HelpTellsTheNewChoicesAndTheEvenOrderModification) {
  const CalcRun run = Calc({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* text : {"--order", "--rl", "elliptic", "bessel", "legendre", "type C", "type B",
                           "L ka", "La and Ca", "Flat loss="})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// The coupled-resonator ladders: the 10.7 MHz IF filter of 200 kHz band.
const std::vector<std::string> kIfFilter = {"--form", "bpf", "--char", "tw",    "--ap", "0.5",
                                            "--as",   "40",  "--fo",   "10.7M", "--fb", "200k",
                                            "--ws",   "3",   "--z",    "50"};

TEST(CoupledOptions, BadCombinationsExitTwoNamingTheOption) {
  struct Case {
    std::vector<std::string> design;
    std::vector<std::string> options;
    const char* option;
    const char* message;
  };
  const Case cases[] = {
      {kLowPassArgs,
       {"--topology", "top-c"},
       "--topology",
       "band-pass filters (--form bpf), not lpf"},
      {kIfFilter, {"--term", "ri", "--topology", "top-l"}, "--topology", "(--term rr), not ri"},
      {kBandPass, {"--char", "elliptic", "--topology", "top-c"}, "--topology", "not elliptic"},
      {kIfFilter, {"--rl", "75", "--topology", "top-c"}, "--topology", "--rl"},
      {kIfFilter, {"--topology", "top-c", "--order", "42"}, "--order", "up to order 40"},
      {kIfFilter, {"--resonator-l", "1u"}, "--resonator-l", "(--topology top-c or top-l)"},
      {kIfFilter,
       {"--topology", "top-c", "--resonator-l", "ladder"},
       "--resonator-l",
       "'ladder' is not an inductance"},
      {kIfFilter, {"--topology", "top-c", "--resonator-l", "0"}, "--resonator-l", "above 0 H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    const CalcRun run = Calc(c.design, c.options);
    EXPECT_EQ(run.status, kCalcUsageError);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err.rfind(std::string("quarnel-calc: ") + c.option + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  const CalcRun unknown = Calc(kIfFilter, {"--topology", "pi"});
  EXPECT_EQ(unknown.status, kCalcUsageError);
  EXPECT_NE(unknown.err.find("--topology"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("ladder|top-c|top-l"), std::string::npos) << unknown.err;
}

TEST(CoupledOptions, TheLadderTopologyIsTheTransformedLadderAsAlways) {
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, std::vector<std::string>{"--check", "--json"}}) {
    std::vector<std::string> with_topology = more;
    with_topology.insert(with_topology.end(), {"--topology", "LADDER"});
    const CalcRun plain = Calc(kBandPass, more);
    const CalcRun ladder = Calc(kBandPass, with_topology);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(ladder.status, plain.status);
    EXPECT_EQ(ladder.out, plain.out);
    EXPECT_EQ(ladder.err, plain.err);
  }
}

// The lines of the listing of a coupled ladder: couplings and resonators
// alternate from the source, each coupling named by the resonators it joins.
std::vector<std::string> ListingNames(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<std::string> names;
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::string line = lines[i];
    line.erase(0, line.find_first_not_of(' '));
    if (line.empty() || line.rfind("Uncorrected", 0) == 0) break;
    // "L 1=   1.0000uH    C 1= 191.3442pF" gives "L 1" and "C 1".
    std::istringstream words(line);
    for (std::string word; std::getline(words, word, '=');) {
      word.erase(0, word.find_first_not_of(' '));
      const std::size_t letter = word.find_last_of("LC", std::string::npos);
      if (letter != std::string::npos && letter + 1 < word.size() && word[letter + 1] == ' ')
        names.push_back(word.substr(letter));
    }
  }
  return names;
}

TEST(CoupledOptions, ListingJsonAndNamesOfTheIfFilter) {
  const CalcRun run =
      Calc(kIfFilter, {"--topology", "top-c", "--resonator-l", "1u", "--json", "--check"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j.at("selections").at("topology"), "top-c");
  EXPECT_EQ(j.at("selections").at("resonator_l"), 1e-6);
  const std::vector<std::string> lines = j.at("lines");
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0].rfind("Order=8", 0), 0u);
  const std::vector<std::string> expected = {"C 0-1", "L 1",   "C 1",  "C 1-2", "L 2",
                                             "C 2",   "C 2-3", "L 3",  "C 3",   "C 3-4",
                                             "L 4",   "C 4",   "C 4-5"};
  EXPECT_EQ(ListingNames(lines, 4), expected);
  EXPECT_EQ(lines[13].rfind("Uncorrected edge error: fc1 ", 0), 0u) << lines[13];

  // Every arm: couplings in series with number and coupled_to, resonators
  // of 1 µH to ground; every capacitor between 1 pF and 1 nF.
  const nlohmann::json& arms = j.at("circuit").at("arms");
  ASSERT_EQ(arms.size(), 9u);
  for (std::size_t i = 0; i < arms.size(); ++i) {
    const nlohmann::json& arm = arms[i];
    SCOPED_TRACE(arm.dump());
    const int k = static_cast<int>(i / 2);
    EXPECT_GE(arm.at("C").get<double>(), 1e-12);
    EXPECT_LE(arm.at("C").get<double>(), 1e-9);
    if (i % 2 == 0) {
      EXPECT_EQ(arm.at("placement"), "series");
      EXPECT_EQ(arm.at("kind"), "C");
      EXPECT_EQ(arm.at("number"), k);
      EXPECT_EQ(arm.at("coupled_to"), k + 1);
    } else {
      EXPECT_EQ(arm.at("placement"), "shunt");
      EXPECT_EQ(arm.at("kind"), "parallel LC");
      EXPECT_EQ(arm.at("number"), k + 1);
      EXPECT_FALSE(arm.contains("coupled_to"));
      EXPECT_EQ(arm.at("L").get<double>(), 1e-6);
    }
  }
  const nlohmann::json& elements = j.at("elements");
  ASSERT_EQ(elements.size(), 9u);
  EXPECT_EQ(elements[2].at("coupled_to"), 2);
  EXPECT_EQ(elements[2].at("C"), arms[2].at("C"));
  // The ladder that the listing describes meets its specification.
  EXPECT_TRUE(j.at("check").at("all_pass").get<bool>());
  for (const nlohmann::json& e : j.at("check").at("edges")) {
    if (e.at("band") == "pass") {
      EXPECT_NEAR(e.at("loss_db").get<double>(), 0.5, 0.01) << e.dump();
    }
  }
}

// Without --resonator-l the inductance is the one whose reactance at fo is
// Z: 50/(2π·10.7 MHz) = 743.7147 nH, the same in every resonator; top-L
// couplings are inductors "L k-(k+1)" in the inductor's column.
TEST(CoupledOptions, DefaultInductanceAndTopLNames) {
  const CalcRun run = Calc(kIfFilter, {"--topology", "top-l"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[4].rfind("L 0-1=", 0), 0u) << lines[4];
  EXPECT_EQ(lines[12].rfind("L 4-5=", 0), 0u) << lines[12];
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.4fnH", 50 / (2 * M_PI * 10.7e6) * 1e9);
  for (std::size_t i : {5u, 7u, 9u, 11u}) {
    EXPECT_EQ(lines[i].rfind("L " + std::to_string((i - 3) / 2) + "=", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(expected), std::string::npos) << lines[i] << " " << expected;
  }
}

// Too large an inductance is refused (no listing, exit 1), the message
// naming the largest that works; that one is designed.
TEST(CoupledOptions, TooLargeAnInductanceNamesTheLargestThatWorks) {
  const CalcRun run = Calc(kIfFilter, {"--topology", "top-c", "--resonator-l", "100u"});
  EXPECT_EQ(run.status, kCalcNotListed);
  const std::string tail = "H 以下にしてください。";
  const std::size_t at = run.err.find(tail);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::size_t start = run.err.rfind("。", at) + std::string("。").size();
  const std::string limit = run.err.substr(start, at - start);
  ASSERT_FALSE(limit.empty()) << run.err;
  const CalcRun works = Calc(kIfFilter, {"--topology", "top-c", "--resonator-l", limit});
  EXPECT_EQ(works.status, 0) << limit << ": " << works.err;
  EXPECT_NE(works.out.find("L 1=  " + limit + "H"), std::string::npos) << works.out;
}

// With lossy parts the check says what inductor Q keeps the midband loss at
// 1 dB, the same for either topology (it is Q times the fractional
// bandwidth that decides); the ladder analysed with that Q loses 1 dB at fo.
TEST(CoupledOptions, CheckNamesTheInductorQForOneDecibel) {
  const std::string head = "Inductor Q for a midband loss of 1 dB of the listed ladder: ";
  std::vector<double> qs;
  for (const char* topology : {"top-c", "top-l"}) {
    SCOPED_TRACE(topology);
    const CalcRun run =
        Calc(kIfFilter, {"--topology", topology, "--resonator-l", "1u", "--ql", "100", "--check"});
    EXPECT_EQ(run.status, 3);  // Q 100 loses far more than Ap
    const std::size_t at = run.out.find(head);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string q =
        run.out.substr(at + head.size(), run.out.find(' ', at + head.size()) - at - head.size());
    qs.push_back(std::stod(q));
    // Around 11 to 14 dB with Q 100, whatever the topology.
    const std::string midband = "Midband loss at 10.70000MHz: ";
    const std::size_t m = run.out.find(midband);
    ASSERT_NE(m, std::string::npos);
    const double loss = std::stod(run.out.substr(m + midband.size()));
    EXPECT_GT(loss, 10);
    EXPECT_LT(loss, 15);

    const CalcRun again =
        Calc(kIfFilter, {"--topology", topology, "--resonator-l", "1u", "--ql", q, "--check"});
    const std::size_t m1 = again.out.find(midband);
    ASSERT_NE(m1, std::string::npos) << again.out;
    EXPECT_NEAR(std::stod(again.out.substr(m1 + midband.size())), 1.0, 1e-3) << again.out;
  }
  EXPECT_NEAR(qs[0], qs[1], 0.01 * qs[0]);
  // A ladder of the band-pass transform keeps its lines as they were.
  const CalcRun ladder = Calc(kBandPass, {"--ql", "100", "--check"});
  EXPECT_EQ(ladder.out.find("Inductor Q for"), std::string::npos);
}

// --optimize takes coupled ladders (it refused them before): the answer
// keeps one resonator inductance, the one --series rounds the listed
// ladder to, and the same arms; the exit status says whether the target
// was reached.
TEST(CoupledOptions, OptimizeKeepsOneResonatorInductance) {
  for (const char* topology : {"top-c", "top-l"}) {
    SCOPED_TRACE(topology);
    const CalcRun run =
        Calc(kIfFilter, {"--topology", topology, "--resonator-l", "1.02u", "--series", "E24",
                         "--optimize", "--tolerance", "1%", "--trials", "300", "--json"});
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.status << " " << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    const nlohmann::json& o = j.at("optimization");
    EXPECT_EQ(run.status == 0, o.at("target_reached").get<bool>());
    // 1.02 µH rounds to 1 µH of E24, every resonator's.
    const nlohmann::json& arms = j.at("circuit").at("arms");
    ASSERT_EQ(arms.size(), 9u);
    for (std::size_t i = 1; i < arms.size(); i += 2) {
      EXPECT_EQ(arms[i].at("kind"), "parallel LC");
      EXPECT_EQ(arms[i].at("L").get<double>(), 1e-6) << arms[i].dump();
    }
    for (std::size_t i = 0; i < arms.size(); i += 2)
      EXPECT_EQ(arms[i].at("kind"), std::string(topology) == "top-c" ? "C" : "L");
    for (const nlohmann::json& p : o.at("parts")) {
      const std::string name = p.at("name");
      if (name[0] == 'L' && name.find('-') == std::string::npos) {
        EXPECT_EQ(p.at("value").get<double>(), 1e-6) << name;
        EXPECT_EQ(p.at("nearest").get<double>(), 1e-6) << name;
        EXPECT_DOUBLE_EQ(p.at("ideal").get<double>(), 1.02e-6) << name;
      }
    }
    EXPECT_GE(o.at("yield").get<double>(), o.at("nearest_yield").get<double>());
    // Lossless parts: no midband note.
    EXPECT_TRUE(o.at("midband_loss").is_null());
  }
}

TEST(CoupledOptions, HelpTellsTheTopologiesTheDefaultAndTheNames) {
  const CalcRun run = Calc({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* text :
       {"--topology", "ladder|top-c|top-l", "--resonator-l", "Z/(2*pi*fo)", "C 0-1", "C 1-2",
        "L 0-1", "coupled_to", "ONE preferred value",
        "Uncorrected edge error:", "--optimize searches these", "optimization.midband_loss"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace quarnel
