// The design window's model: a specification typed key by key designs what
// quarnel-calc designs for the typed texts, the main window's completion
// and links hold for the typed boxes, and an incomplete or refused
// specification is a message, not a design.
#include "main/design_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"
#include "process_run.h"

namespace quarnel {
namespace {

// Types `text` into a box as a user does: a key at a time, after clearing it.
void TypeKeys(DesignModel& model, Field field, const std::string& text) {
  model.EditField(field, "");
  std::string typed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    typed += text[i];
    // A UTF-8 sequence arrives as one key.
    while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
      typed += text[++i];
    model.EditField(field, typed);
  }
  model.EndEdit();
}

// quarnel-calc's JSON object for the selections and box texts.
nlohmann::json CalcJson(const Selections& s, bool dual, const std::map<Field, std::string>& texts,
                        std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {QUARNEL_CALC_PATH, "--json",
                                   "--form",          FormRowOf(s.form).key,
                                   "--char",          CharacteristicRowOf(s.characteristic).key,
                                   "--term",          TerminationRowOf(s.termination).key};
  if (dual) args.push_back("--dual");
  for (const auto& [field, text] : texts)
    args.push_back(std::string("--") + FieldShortName(field) + "=" + text);
  args.insert(args.end(), extra.begin(), extra.end());
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quarnel-design-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const test_support::ProcessResult r = test_support::RunProcess(args, dir);
  std::filesystem::remove_all(dir);
  return nlohmann::json::parse(r.out);
}

// The model's circuit against quarnel-calc's: every arm's kind, placement
// and values, and the terminations.
void ExpectCircuitOfCalc(const DesignModel& model, const nlohmann::json& calc) {
  ASSERT_TRUE(calc.at("listed").get<bool>());
  ASSERT_TRUE(model.Response().HasDesign());
  const LadderCircuit& c = model.Response().Circuit();
  const nlohmann::json& arms = calc.at("circuit").at("arms");
  ASSERT_EQ(arms.size(), c.arms.size());
  for (std::size_t i = 0; i < c.arms.size(); ++i) {
    const Arm& arm = c.arms[i];
    EXPECT_EQ(arms[i].at("kind").get<std::string>(), KindText(arm.kind));
    EXPECT_EQ(arms[i].at("placement").get<std::string>(), PlacementText(arm.placement));
    EXPECT_EQ(arms[i].at("number").get<int>(), arm.number);
    if (!arms[i].at("L").is_null()) {
      EXPECT_DOUBLE_EQ(arms[i].at("L").get<double>(), arm.inductance);
    }
    if (!arms[i].at("C").is_null()) {
      EXPECT_DOUBLE_EQ(arms[i].at("C").get<double>(), arm.capacitance);
    }
  }
  EXPECT_DOUBLE_EQ(calc.at("circuit").at("source").at("resistance").get<double>(),
                   c.source_resistance);
  const nlohmann::json& load = calc.at("circuit").at("load").at("resistance");
  EXPECT_EQ(load.is_null(), !c.load_resistance.has_value());
  if (!load.is_null()) {
    EXPECT_DOUBLE_EQ(load.get<double>(), *c.load_resistance);
  }
  std::vector<std::string> lines;
  for (const auto& line : calc.at("lines"))
    lines.push_back(line.get<std::string>());
  EXPECT_EQ(model.Lines(), lines);
}

struct TypedDesign {
  const char* name;
  Selections selections;
  bool dual;
  std::vector<std::pair<Field, std::string>> keys;  // in the order typed
};

// Designs of every form typed key by key, each the design of quarnel-calc
// for the same texts.
TEST(DesignModel, TypedKeyByKeyDesignsWhatQuarnelCalcDesigns) {
  const std::vector<TypedDesign> designs = {
      {"harmonic low-pass",
       {FilterForm::LPF, Characteristic::TW, Termination::RR},
       false,
       {{Field::Ap, "0.1"},
        {Field::As, "50"},
        {Field::Fc, "7.3M"},
        {Field::Fs, "14M"},
        {Field::Z, "50"}}},
      {"dual high-pass",
       {FilterForm::HPF, Characteristic::WW, Termination::RR},
       true,
       {{Field::Z, "75Ω"},
        {Field::Ap, "3"},
        {Field::As, "40"},
        {Field::Fc, "4.7ｋ"},
        {Field::Ws, "2"}}},
      {"band-pass by its edges",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       false,
       {{Field::Ap, "0.5"},
        {Field::As, "40"},
        {Field::Fc1, "900"},
        {Field::Fc2, "1.1k"},
        {Field::Fs1, "600"},
        {Field::Z, "50"}}},
      {"band-stop, open output",
       {FilterForm::BEF, Characteristic::WW, Termination::RI},
       false,
       {{Field::Ap, "1"},
        {Field::As, "30"},
        {Field::Fo, "10k"},
        {Field::Fb, "4k"},
        {Field::Ws, "4"},
        {Field::Z, "600"}}},
  };
  for (const TypedDesign& d : designs) {
    SCOPED_TRACE(d.name);
    DesignModel model;
    model.Start(d.selections, d.dual, {});
    std::map<Field, std::string> typed;
    for (const auto& [field, text] : d.keys) {
      TypeKeys(model, field, text);
      typed[field] = text;
    }
    // What was typed stays typed (a typed band edge adds its mirror).
    for (const auto& [field, text] : typed)
      EXPECT_EQ(model.TypedTexts().at(field), text) << FieldShortName(field);
    EXPECT_EQ(model.Status(), DesignStatus::Listed);
    const nlohmann::json calc = CalcJson(d.selections, d.dual, typed);
    ExpectCircuitOfCalc(model, calc);
    // The boxes show what quarnel-calc completed.
    for (const Field f : FieldsOfForm(d.selections.form)) {
      const std::string completed = calc.at("fields").at(FieldShortName(f)).get<std::string>();
      EXPECT_DOUBLE_EQ(ParseNumber(model.FieldText(f)), ParseNumber(completed))
          << FieldShortName(f);
    }
  }
}

// The selections change the design without touching the boxes.
TEST(DesignModel, SelectionsAndDualRecalculate) {
  DesignModel model;
  const std::map<Field, std::string> texts = {
      {Field::Ap, "0.5"}, {Field::As, "40"}, {Field::Fc, "1k"}, {Field::Ws, "2"}, {Field::Z, "50"}};
  model.Start({FilterForm::LPF, Characteristic::WW, Termination::RR}, false, texts);
  model.Select({FilterForm::LPF, Characteristic::TW, Termination::RR});
  model.Select({FilterForm::HPF, Characteristic::TW, Termination::RR});
  model.SetDual(true);
  const Selections now{FilterForm::HPF, Characteristic::TW, Termination::ZeroR};
  model.Select(now);
  EXPECT_EQ(model.TypedTexts(), texts);
  ExpectCircuitOfCalc(model, CalcJson(now, true, texts));
}

// A changed fs clears a typed Ws, which is then derived again from fc and
// fs; a changed Ws moves fs, which becomes derived.
TEST(DesignModel, LowPassLinksHoldForTypedBoxes) {
  DesignModel model;
  model.Start(
      {FilterForm::LPF, Characteristic::WW, Termination::RR}, false,
      {{Field::Ap, "1"}, {Field::As, "30"}, {Field::Fc, "1k"}, {Field::Ws, "2"}, {Field::Z, "50"}});
  EXPECT_DOUBLE_EQ(ParseNumber(model.FieldText(Field::Fs)), 2000);
  EXPECT_FALSE(model.Typed(Field::Fs));

  TypeKeys(model, Field::Fs, "3k");
  EXPECT_FALSE(model.Typed(Field::Ws));
  EXPECT_NEAR(ParseNumber(model.FieldText(Field::Ws)), 3.0, 1e-5);

  // Now fc, fs and a typed Ws: Ws wins, as it does in the main window.
  TypeKeys(model, Field::Ws, "4");
  EXPECT_TRUE(model.Typed(Field::Ws));
  EXPECT_FALSE(model.Typed(Field::Fs));
  EXPECT_DOUBLE_EQ(ParseNumber(model.FieldText(Field::Fs)), 4000);
  EXPECT_EQ(model.Status(), DesignStatus::Listed);
}

// Typing a band's edges one after the other gives that band; a later edit
// of one edge moves the other about the centre (fo² = fc1·fc2) and clears
// fb and Ws, whatever keys lead to the new value.
TEST(DesignModel, BandEdgesTypedKeyByKey) {
  DesignModel model;
  model.Start({FilterForm::BPF, Characteristic::WW, Termination::RR}, false,
              {{Field::Ap, "3"}, {Field::As, "30"}, {Field::Ws, "3"}, {Field::Z, "50"}});
  TypeKeys(model, Field::Fc1, "1k");
  TypeKeys(model, Field::Fc2, "4k");
  EXPECT_EQ(model.FieldText(Field::Fc1), "1k");
  EXPECT_EQ(model.FieldText(Field::Fc2), "4k");
  EXPECT_NEAR(ParseNumber(model.FieldText(Field::Fo)), 2000, 1e-2);
  EXPECT_NEAR(ParseNumber(model.FieldText(Field::Fb)), 3000, 1e-2);
  EXPECT_EQ(model.Status(), DesignStatus::Listed);

  TypeKeys(model, Field::Fc2, "8k");
  EXPECT_NEAR(ParseNumber(model.FieldText(Field::Fc1)), 2000.0 * 2000 / 8000, 1e-2);
  EXPECT_NEAR(ParseNumber(model.FieldText(Field::Fb)), 8000 - 500, 1e-2);
  EXPECT_FALSE(model.Typed(Field::Ws));
  EXPECT_FALSE(model.Typed(Field::Fb));
}

struct StatusCase {
  const char* name;
  std::map<Field, std::string> texts;
  DesignStatus status;
  const char* message;  // the warning of the flow
};

TEST(DesignModel, IncompleteOrRefusedSpecificationsAreMessages) {
  const std::vector<StatusCase> cases = {
      {"blanks",
       {{Field::Ap, "1"}, {Field::Fc, "1k"}},
       DesignStatus::Incomplete,
       "As,Ws,Fs,Z was blank"},
      {"Ws below 1",
       {{Field::Ap, "1"},
        {Field::As, "30"},
        {Field::Fc, "1k"},
        {Field::Ws, "0.5"},
        {Field::Z, "50"}},
       DesignStatus::Incomplete,
       "Must be Ws>1.0"},
      {"order too large",
       {{Field::Ap, "0.001"},
        {Field::As, "300"},
        {Field::Fc, "1k"},
        {Field::Ws, "1.001"},
        {Field::Z, "50"}},
       DesignStatus::Refused,
       kOrderTooLarge},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    DesignModel model;
    model.Start({FilterForm::LPF, Characteristic::WW, Termination::RR}, false, c.texts);
    EXPECT_EQ(model.Status(), c.status);
    EXPECT_FALSE(model.Response().HasDesign());
    ASSERT_FALSE(model.Messages().empty());
    EXPECT_EQ(model.Messages().back(), c.message);
  }
}

void ExpectLabelsOfTheParts(const DesignModel& model, const Selections& s,
                            const std::map<Field, std::string>& texts,
                            const std::vector<std::string>& extra, bool listed_load);

// The schematic's labels carry the parts' values and, with a series, the
// preferred value and its deviation, as quarnel-calc rounds them; so do
// those of a coupled-resonator ladder, named as its listing names them.
TEST(DesignModel, SchematicLabelsOfTheParts) {
  for (const bool coupled : {false, true}) {
    SCOPED_TRACE(coupled ? "top-C" : "ladder");
    DesignModel model;
    const Selections s{FilterForm::BPF, Characteristic::TW, Termination::RR};
    const std::map<Field, std::string> texts = {{Field::Ap, "0.5"}, {Field::As, "40"},
                                                {Field::Fo, "1k"},  {Field::Fb, "200"},
                                                {Field::Ws, "3"},   {Field::Z, "50"}};
    model.Start(s, false, texts);
    std::vector<std::string> extra = {"--series", "E24"};
    if (coupled) {
      model.SetCoupling(CouplingTopology::TopC);
      model.SetResonatorText("4.7m");
      extra.insert(extra.end(), {"--topology", "top-c", "--resonator-l", "4.7m"});
    }
    RealFilterOptions e24;
    e24.series = PreferredSeries::E24;
    model.SetRealParts(e24);
    ExpectLabelsOfTheParts(model, s, texts, extra, !coupled);
  }
}

// Without a series the design model designs the coupled ladder that
// quarnel-calc lists, and says when the resonator box holds no inductance.
TEST(DesignModel, CoupledResonatorsAsQuarnelCalcDesignsThem) {
  DesignModel model;
  const Selections s{FilterForm::BPF, Characteristic::TW, Termination::RR};
  const std::map<Field, std::string> texts = {{Field::Ap, "0.5"},   {Field::As, "40"},
                                              {Field::Fo, "10.7M"}, {Field::Fb, "200k"},
                                              {Field::Ws, "3"},     {Field::Z, "50"}};
  model.Start(s, false, texts);
  model.SetCoupling(CouplingTopology::TopL);
  const nlohmann::json calc = CalcJson(s, false, texts, {"--topology", "top-l"});
  EXPECT_EQ(model.Lines(), calc.at("lines").get<std::vector<std::string>>());
  ASSERT_EQ(model.Status(), DesignStatus::Listed);
  EXPECT_TRUE(model.Response().Circuit().arms.front().coupled_to.has_value());
  model.SetResonatorText("abc");
  ASSERT_FALSE(model.Messages().empty());
  EXPECT_EQ(model.Messages().front().rfind("Lr: 'abc'", 0), 0u);
  EXPECT_EQ(model.Lines(), calc.at("lines").get<std::vector<std::string>>());
  // With lossy inductors the check names the Q for 1 dB of midband loss,
  // as quarnel-calc's check does.
  EXPECT_FALSE(model.Response().Check().inductor_q_for_1db.has_value());
  RealFilterOptions lossy;
  lossy.q_inductor = 100;
  model.SetRealParts(lossy);
  const nlohmann::json checked =
      CalcJson(s, false, texts, {"--topology", "top-l", "--ql", "100", "--check"});
  ASSERT_TRUE(model.Response().Check().inductor_q_for_1db.has_value());
  EXPECT_DOUBLE_EQ(*model.Response().Check().inductor_q_for_1db,
                   checked.at("real").at("midband_loss").at("inductor_q_for_1db").get<double>());
  // Another form keeps its own ladder.
  model.Select({FilterForm::LPF, Characteristic::TW, Termination::RR});
  EXPECT_FALSE(model.State().coupling.has_value());
}

void ExpectLabelsOfTheParts(const DesignModel& model, const Selections& s,
                            const std::map<Field, std::string>& texts,
                            const std::vector<std::string>& extra, bool listed_load) {
  const SchematicTexts labels = model.SchematicLabels();
  const nlohmann::json calc = CalcJson(s, false, texts, extra);
  const nlohmann::json& parts = calc.at("real").at("parts");
  ASSERT_FALSE(parts.empty());
  for (const auto& part : parts) {
    const std::string name = part.at("name").get<std::string>();
    SCOPED_TRACE(name);
    ASSERT_EQ(labels.count(name), 1u);
    const std::vector<LabelLine>& lines = labels.at(name);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, name);
    EXPECT_NEAR(ParseNumber(lines[1].text), part.at("exact").get<double>(),
                1e-5 * part.at("exact").get<double>());
    EXPECT_NEAR(ParseNumber(lines[2].text), part.at("preferred").get<double>(),
                1e-9 * part.at("preferred").get<double>());
    const std::string deviation = FormatDecimal(part.at("deviation_percent").get<double>(), 2);
    EXPECT_NE(lines[2].text.find("(" + deviation + "%)"), std::string::npos) << lines[2].text;
  }
  EXPECT_EQ(labels.at("Rs")[1].text, "50.00000Ω");
  if (!listed_load) {  // a coupled ladder ends in Z
    EXPECT_TRUE(calc.at("load").is_null());
    EXPECT_EQ(labels.at("RL")[1].text, "50.00000Ω");
    return;
  }
  ASSERT_TRUE(calc.at("load").is_number());
  EXPECT_NEAR(ParseNumber(labels.at("RL")[1].text), calc.at("load").get<double>(), 1e-4);
}

}  // namespace
}  // namespace quarnel
