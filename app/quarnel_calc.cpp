// quarnel-calc: the calculation of the window, from the command line.
//
// It fills the twelve specification fields with the texts given, runs the
// same flow as "定数計算", and prints the results box line for line on
// stdout; warning texts go to stderr. With --json it prints one JSON object
// instead, for scripts.
#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "calc_flow.h"
#include "design_state.h"

namespace {

using quarnel::Field;

// Exit statuses.
constexpr int kListed = 0;
constexpr int kNotListed = 1;
constexpr int kUsageError = 2;

class CliSeam : public quarnel::CalcSeam {
 public:
  std::string FieldText(Field field) const override {
    const auto it = fields_.find(field);
    return it == fields_.end() ? std::string() : it->second;
  }
  void SetFieldText(Field field, const std::string& text) override { fields_[field] = text; }
  void ClearResults() override { lines_.clear(); }
  void AppendLine(const std::string& line) override { lines_.push_back(line); }
  void ShowWarning(const std::string& text) override { warnings_.push_back(text); }

  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::map<Field, std::string> fields_;
  std::vector<std::string> lines_;
  std::vector<std::string> warnings_;
};

// "\r\n" line breaks of the warning texts, as a terminal shows them.
std::string UnixLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    out.push_back(text[i]);
  }
  return out;
}

const char* FormName(quarnel::FilterForm f) {
  switch (f) {
    case quarnel::FilterForm::LPF:
      return "lpf";
    case quarnel::FilterForm::HPF:
      return "hpf";
    case quarnel::FilterForm::BPF:
      return "bpf";
    case quarnel::FilterForm::BEF:
      return "bef";
  }
  return "";
}

nlohmann::json OptionalNumber(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Quarnel: passive LC ladder filter calculator.\n"
      "Completes the specification, estimates the order, synthesizes the ladder\n"
      "and prints the results box, line for line, on stdout. Warnings go to stderr.\n"
      "Field values are texts exactly as typed into the window: SI prefix letters\n"
      "(p n u m k M G T, also full-width, and μ) are read; '.' is the decimal separator."};
  app.footer(
      "Examples:\n"
      "  quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50\n"
      "  quarnel-calc --ap 3 --as 40 --fc 1k --fs 2k --z 50 --json\n"
      "  quarnel-calc --form lpf --term rr --dual --ap 1 --as 30 --ws 2 --fc 4.7ｋ --z 75\n"
      "A value starting with '-' is given as --fc=-1k.\n"
      "Exit status: 0 when the element listing was produced, 1 when it was not\n"
      "(incomplete or refused specification), 2 for bad options.");

  quarnel::Selections selections;
  std::map<std::string, quarnel::FilterForm> forms{{"lpf", quarnel::FilterForm::LPF},
                                                   {"hpf", quarnel::FilterForm::HPF},
                                                   {"bpf", quarnel::FilterForm::BPF},
                                                   {"bef", quarnel::FilterForm::BEF}};
  std::map<std::string, quarnel::Characteristic> characteristics{
      {"ww", quarnel::Characteristic::WW}, {"tw", quarnel::Characteristic::TW}};
  std::map<std::string, quarnel::Termination> terminations{{"rr", quarnel::Termination::RR},
                                                           {"ri", quarnel::Termination::RI},
                                                           {"0r", quarnel::Termination::ZeroR}};
  app.add_option("--form", selections.form,
                 "Filter form: lpf (low-pass), hpf (high-pass), bpf (band-pass), bef "
                 "(band-stop). Default lpf")
      ->transform(CLI::CheckedTransformer(forms, CLI::ignore_case));
  app.add_option("--char", selections.characteristic,
                 "Amplitude characteristic: ww (maximally flat, Butterworth) or tw (equal "
                 "ripple, Chebyshev). Default ww")
      ->transform(CLI::CheckedTransformer(characteristics, CLI::ignore_case));
  app.add_option("--term", selections.termination,
                 "Termination: rr (resistor at both ends), ri (source resistor, open "
                 "output), 0r (zero-ohm source, load resistor). Default rr")
      ->transform(CLI::CheckedTransformer(terminations, CLI::ignore_case));
  bool dual = false;
  app.add_flag("--dual", dual,
               "List the dual form of a ladder with resistors at both ends (the window's "
               "T/pi switch)");
  bool json = false;
  app.add_flag("--json", json,
               "Print one JSON object (fields, lines, warnings, elements) instead of the "
               "results text");

  struct FieldOption {
    Field field;
    const char* help;
  };
  static constexpr FieldOption kFieldOptions[] = {
      {Field::Ap, "Ap(dB): passband ripple (T-W) or attenuation at the passband edge (W-W)"},
      {Field::As, "As(dB): stopband attenuation"},
      {Field::Ws, "Ws: selectivity (fs/fc, fc/fs, or ratio of band widths)"},
      {Field::Fc, "fc(Hz): cutoff frequency (LPF, HPF)"},
      {Field::Fs, "fs(Hz): stopband edge (LPF, HPF)"},
      {Field::Z, "Z(ohm): circuit impedance"},
      {Field::Fo, "fo(Hz): centre frequency (BPF, BEF)"},
      {Field::Fb, "fb(Hz): passband width (BPF) or stopband width (BEF)"},
      {Field::Fc1, "fc1(Hz): lower passband edge (BPF, BEF)"},
      {Field::Fc2, "fc2(Hz): upper passband edge (BPF, BEF)"},
      {Field::Fs1, "fs1(Hz): lower stopband edge (BPF, BEF)"},
      {Field::Fs2, "fs2(Hz): upper stopband edge (BPF, BEF)"},
  };
  std::map<Field, std::string> texts;
  for (const FieldOption& option : kFieldOptions) {
    app.add_option(std::string("--") + quarnel::FieldShortName(option.field), texts[option.field],
                   option.help)
        ->option_text("TEXT");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "quarnel-calc: " << e.what() << "\n"
              << "Run 'quarnel-calc --help' for the options and an example.\n";
    return kUsageError;
  }

  CliSeam seam;
  for (const auto& [field, text] : texts)
    seam.SetFieldText(field, text);
  quarnel::DesignState state;
  state.dual_ladder = dual;
  const quarnel::CalcOutcome outcome = quarnel::Recalculate(state, selections, seam, true);

  if (json) {
    nlohmann::json out;
    out["selections"] = {
        {"form", FormName(state.filter_form)},
        {"char", state.characteristic == quarnel::Characteristic::WW ? "ww" : "tw"},
        {"term", state.termination == quarnel::Termination::RR   ? "rr"
                 : state.termination == quarnel::Termination::RI ? "ri"
                                                                 : "0r"},
        {"dual", state.dual_ladder}};
    nlohmann::json fields = nlohmann::json::object();
    for (Field f : quarnel::kAllFields)
      fields[quarnel::FieldShortName(f)] = seam.FieldText(f);
    out["fields"] = fields;
    out["lines"] = seam.lines();
    out["warnings"] = seam.warnings();
    out["complete"] = outcome.inputs_complete;
    out["listed"] = outcome.listed.has_value();
    if (outcome.listed) {
      out["order"] = state.order;  // the prototype order n
      out["displayed_order"] =
          quarnel::IsBandForm(state.filter_form) ? 2 * state.order : state.order;
      out["load"] = OptionalNumber(outcome.listed->load);
      nlohmann::json elements = nlohmann::json::array();
      for (const quarnel::ListingRow& row : outcome.listed->rows) {
        elements.push_back({{"number", row.number},
                            {"L", OptionalNumber(row.inductance)},
                            {"C", OptionalNumber(row.capacitance)}});
      }
      out["elements"] = elements;
    }
    std::cout << out.dump(2) << "\n";
  } else {
    for (const std::string& line : seam.lines())
      std::cout << line << "\n";
    for (const std::string& warning : seam.warnings()) {
      std::cerr << UnixLineBreaks(warning) << "\n";
    }
  }
  return outcome.listed ? kListed : kNotListed;
}
