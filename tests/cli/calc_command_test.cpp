// The command line of quarnel-calc run in-process: option values as a
// hostile user or a careless script gives them.
#include "app/calc_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel {
namespace {

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

CommandRun Command(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  CommandRun run;
  run.status = RunCalcCommand(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<std::string> Plus(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::vector<std::string> kLowPass = {"--ap", "3",    "--as", "40",  "--fc",
                                           "1k",   "--ws", "2",    "--z", "50"};

TEST(CalcCommand, AnEmptyValueAfterTheEqualsSignIsABlankField) {
  // --as= is --as '': it takes no argument after it.
  const CommandRun swallowed =
      Command({"--ap", "3", "--fc", "1k", "--fs", "2k", "--as=", "--z=75", "--json"});
  const nlohmann::json j = nlohmann::json::parse(swallowed.out);
  EXPECT_EQ(j["fields"]["as"], "");
  EXPECT_EQ(j["fields"]["z"], "75");
  EXPECT_EQ(
      swallowed.status,
      Command({"--ap", "3", "--fc", "1k", "--fs", "2k", "--as", "", "--z=75", "--json"}).status);

  const CommandRun flag =
      Command({"--ap", "3", "--fc", "1k", "--ws", "2", "--z", "50", "--as=", "--dual", "--json"});
  EXPECT_TRUE(nlohmann::json::parse(flag.out)["selections"]["dual"].get<bool>());

  const CommandRun form = Command(Plus(kLowPass, {"--form=", "--json"}));
  EXPECT_EQ(form.status, kCalcUsageError);
}

TEST(CalcCommand, JsonStaysValidForFieldsThatAreNotUtf8) {
  for (const std::string& bad : {std::string("3\xff"), std::string("10\xb5"),
                                 std::string("\xe3\x81"), std::string("\xed\xa0\x80")}) {
    SCOPED_TRACE(bad);
    // A used field, and one the form does not use.
    const CommandRun used =
        Command({"--ap", bad, "--as", "40", "--fc", "1k", "--fs", "2k", "--z", "50", "--json"});
    const CommandRun unused = Command(Plus(kLowPass, {"--fo", bad, "--json"}));
    for (const CommandRun* run : {&used, &unused}) {
      nlohmann::json j;
      ASSERT_NO_THROW(j = nlohmann::json::parse(run->out)) << run->out;
      const std::string field = j["fields"][run == &used ? "ap" : "fo"].get<std::string>();
      EXPECT_NE(field.find("\xef\xbf\xbd"), std::string::npos) << field;  // U+FFFD
    }
    EXPECT_EQ(unused.status, kCalcListed);
  }
}

TEST(CalcCommand, ControlCharactersInMessagesAreShownEscaped) {
  const struct {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{"--sweep", "\x1b[2J:1:2"}, "'\\x1b[2J'"},
      {{"--form",
        "\x9b"
        "31m"},
       "'\\x9b31m'"},
      {{"--term",
        "\xc2\x9b"
        "1m"},
       "'\\xc2\\x9b1m'"},
      {{"stray\r\x07"}, "stray\\x0d\\x07"},
      {{"--spice"}, "--spice"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Command(c.args);
    EXPECT_EQ(run.status, kCalcUsageError) << c.shown;
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    // Line breaks of the messages themselves, and nothing else below 0x20.
    for (char ch : run.err)
      EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\n') << run.err;
  }
  EXPECT_EQ(PrintableText("fc=4.7ｋ μ Ω"), "fc=4.7ｋ μ Ω");
  EXPECT_EQ(PrintableText(std::string("a\0b\x7f", 4)), "a\\x00b\\x7f");
  EXPECT_EQ(PrintableText("\xf0\x9f\x98"), "\\xf0\\x9f\\x98");  // a cut-off sequence
}

// What the window drops without a dialog gets one line on stderr (and a
// member of the JSON); the results text stays the window's.
TEST(CalcCommand, ARefusalWithoutAWarningSaysWhyThereIsNoListing) {
  const struct {
    const char* option;
    const char* value;
    const char* reason;
  } cases[] = {
      {"--ap", "0", "an arithmetic fault (Floating point division by zero)"},
      {"--z", "0", "an arithmetic fault (Floating point underflow)"},
      {"--fc", "0", "an arithmetic fault"},
      {"--ws", "1e308", "could not be completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> args = kLowPass;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == c.option) args[i + 1] = c.value;
    const CommandRun text = Command(args);
    EXPECT_EQ(text.status, kCalcNotListed);
    EXPECT_EQ(text.err.rfind("quarnel-calc: no element listing: ", 0), 0u) << text.err;
    EXPECT_NE(text.err.find(c.reason), std::string::npos) << text.err;
    EXPECT_EQ(text.err.find('\n'), text.err.size() - 1) << text.err;
    EXPECT_EQ(text.out.find("quarnel-calc"), std::string::npos);

    const CommandRun json = Command(Plus(args, {"--json"}));
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_NE(j["no_listing_reason"].get<std::string>().find(c.reason), std::string::npos);
    EXPECT_TRUE(j["warnings"].empty());
    EXPECT_TRUE(json.err.empty()) << json.err;
  }
  // A warning already says why: no line of its own, but the JSON member.
  const CommandRun blank = Command({"--ap", "3", "--as", "40", "--fc", "1k", "--z", "50"});
  EXPECT_EQ(blank.err, "Ws,Fs was blank\n");
  const CommandRun listed = Command(Plus(kLowPass, {"--json"}));
  EXPECT_TRUE(nlohmann::json::parse(listed.out)["no_listing_reason"].is_null());
}

TEST(CalcCommand, SweepsAreStreamedUpToTheStatedLimit) {
  const CommandRun json = Command(Plus(kLowPass, {"--json", "--check", "--sweep", "lin:10:10k:7"}));
  ASSERT_EQ(json.status, kCalcListed) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["sweep"]["spacing"], "lin");
  ASSERT_EQ(j["sweep"]["points"].size(), 7u);
  EXPECT_EQ(j["sweep"]["points"][6]["frequency_hz"], 10000.0);
  EXPECT_TRUE(j["check"]["all_pass"].get<bool>());

  const CommandRun over = Command(Plus(kLowPass, {"--sweep", "1:2:1000001"}));
  EXPECT_EQ(over.status, kCalcUsageError);
  EXPECT_NE(over.err.find("from 2 to 1000000"), std::string::npos) << over.err;
  const CommandRun help = Command({"--help"});
  EXPECT_NE(help.out.find("N is at most 1000000"), std::string::npos);
}

TEST(CalcCommand, HelpSaysWhatTheNetlistPrintsAndHowFieldsAreKept) {
  const CommandRun help = Command({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"vm(out)", "-20*log10(vm(out))", "U+FFFD", "--as= (or --as '')",
                           "5 when stdout could not be written", "no_listing_reason"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace quarnel
