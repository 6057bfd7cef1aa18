// quarnel-calc: the calculation of the window, from the command line.
//
// It fills the twelve specification fields with the texts given, runs the
// same flow as "定数計算", and prints the results box line for line on
// stdout; warning texts go to stderr. With --json it prints one JSON object
// instead, for scripts.
//
// After a listing it can also analyse the listed ladder: --check measures the
// loss at the band edges against Ap and As, --sweep prints its response as a
// CSV table, and --spice writes it as a SPICE netlist.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "main/calc_flow.h"
#include "main/design_state.h"
#include "main/memory_seam.h"
#include "main/quarnel_version.h"

namespace {

using quarnel::Field;

// Exit statuses.
constexpr int kListed = 0;
constexpr int kNotListed = 1;
constexpr int kUsageError = 2;
constexpr int kCheckFailed = 3;
constexpr int kNetlistNotWritten = 4;

constexpr int kMaxSweepPoints = 1000000;

// "\r\n" line breaks of the warning texts, as a terminal shows them.
std::string UnixLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// The option value that stands for `value` in a choice list.
template <typename T>
std::string ChoiceName(const std::map<std::string, T>& choices, T value) {
  for (const auto& [key, v] : choices) {
    if (v == value) return key;
  }
  return {};
}

nlohmann::json OptionalNumber(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// --sweep: "F1:F2:N" (logarithmic), "log:F1:F2:N" or "lin:F1:F2:N".
struct SweepRequest {
  bool logarithmic = true;
  double start = 0;
  double stop = 0;
  int points = 0;
};

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char ch : text) {
    if (ch == ':')
      parts.emplace_back();
    else
      parts.back().push_back(ch);
  }
  return parts;
}

// The request, or an error text.
std::optional<SweepRequest> ParseSweep(const std::string& text, std::string& error) {
  std::vector<std::string> parts = SplitColons(text);
  SweepRequest request;
  if (parts.size() == 4) {
    if (parts[0] == "lin") {
      request.logarithmic = false;
    } else if (parts[0] != "log") {
      error = "the spacing '" + parts[0] + "' is neither lin nor log";
      return std::nullopt;
    }
    parts.erase(parts.begin());
  }
  if (parts.size() != 3) {
    error = "expected F1:F2:N, log:F1:F2:N or lin:F1:F2:N, got '" + text + "'";
    return std::nullopt;
  }
  const char* names[2] = {"start frequency", "stop frequency"};
  double f[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    f[i] = quarnel::ParseNumber(parts[static_cast<std::size_t>(i)]);
    if (std::isnan(f[i])) {
      error = std::string("the ") + names[i] + " '" + parts[static_cast<std::size_t>(i)] +
              "' is not a number";
      return std::nullopt;
    }
    if (!(f[i] > 0)) {
      error = std::string("the ") + names[i] + " must be above 0 Hz, got '" +
              parts[static_cast<std::size_t>(i)] + "'";
      return std::nullopt;
    }
  }
  if (!(f[0] < f[1])) {
    error = "the range " + parts[0] + " to " + parts[1] +
            " is empty or reversed: the start frequency must be below the stop frequency";
    return std::nullopt;
  }
  const std::string& count = parts[2];
  bool digits = !count.empty() && count.size() <= 7;
  for (char ch : count)
    digits = digits && ch >= '0' && ch <= '9';
  const long points = digits ? std::stol(count) : 0;
  if (points < 2 || points > kMaxSweepPoints) {
    error = "the number of points must be a whole number from 2 to " +
            std::to_string(kMaxSweepPoints) + ", got '" + count + "'";
    return std::nullopt;
  }
  request.start = f[0];
  request.stop = f[1];
  request.points = static_cast<int>(points);
  return request;
}

std::string Fixed(double v, int decimals) {
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.000000"
  return quarnel::FormatPlain(v, 0, decimals);
}

std::string General(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string FrequencyText(double f) {
  if (std::isinf(f)) return "infinite frequency";
  return quarnel::FormatEng(f, 0, 5) + "Hz";
}

// The AC card of the netlist: the sweep asked for, or a decade beyond the
// band edges on both sides at 100 points per decade.
quarnel::SpiceSweep NetlistSweep(const std::optional<SweepRequest>& sweep,
                                 const quarnel::DesignState& state) {
  quarnel::SpiceSweep card;
  if (sweep) {
    card.logarithmic = sweep->logarithmic;
    card.start = sweep->start;
    card.stop = sweep->stop;
    if (sweep->logarithmic) {
      const double decades = std::log10(sweep->stop / sweep->start);
      card.points = static_cast<int>(std::ceil((sweep->points - 1) / decades - 1e-9));
      card.points = std::max(card.points, 1);
    } else {
      card.points = sweep->points;
    }
    return card;
  }
  double low = 0;
  double high = 0;
  for (const quarnel::BandEdge& edge : quarnel::DesignBandEdges(state)) {
    if (low == 0 || edge.frequency < low) low = edge.frequency;
    high = std::max(high, edge.frequency);
  }
  card.start = low / 10;
  card.stop = high * 10;
  card.points = 100;
  return card;
}

nlohmann::json CircuitJson(const quarnel::LadderCircuit& circuit) {
  nlohmann::json arms = nlohmann::json::array();
  for (const quarnel::Arm& arm : circuit.arms) {
    const bool has_l = arm.kind != quarnel::ArmKind::Capacitor;
    const bool has_c = arm.kind != quarnel::ArmKind::Inductor;
    arms.push_back({{"placement", quarnel::PlacementText(arm.placement)},
                    {"kind", quarnel::KindText(arm.kind)},
                    {"number", arm.number},
                    {"L", has_l ? nlohmann::json(arm.inductance) : nlohmann::json(nullptr)},
                    {"C", has_c ? nlohmann::json(arm.capacitance) : nlohmann::json(nullptr)}});
  }
  const bool resistive = circuit.source_resistance > 0;
  return {
      {"source",
       {{"kind", resistive ? "resistive" : "ideal"}, {"resistance", circuit.source_resistance}}},
      {"load",
       {{"kind", circuit.load_resistance ? "resistive" : "open"},
        {"resistance", OptionalNumber(circuit.load_resistance)}}},
      {"arms", arms}};
}

nlohmann::json CheckJson(const quarnel::SpecificationCheck& check) {
  nlohmann::json edges = nlohmann::json::array();
  for (const quarnel::EdgeCheck& e : check.edges) {
    edges.push_back({{"name", e.edge.name},
                     {"frequency_hz", e.edge.frequency},
                     {"band", e.edge.passband ? "pass" : "stop"},
                     {"transmission_zero", e.transmission_zero},
                     {"loss_db", e.transmission_zero ? nlohmann::json(nullptr)
                                                     : nlohmann::json(e.relative_loss_db)},
                     {"limit_db", e.limit_db},
                     {"pass", e.pass}});
  }
  if (!check.maximum.found)
    return {{"passband_maximum", nullptr}, {"edges", edges}, {"all_pass", false}};
  return {{"passband_maximum",
           {{"loss_db", check.maximum.loss_db},
            {"frequency_hz", std::isinf(check.maximum.frequency)
                                 ? nlohmann::json(nullptr)
                                 : nlohmann::json(check.maximum.frequency)},
            {"infinite_frequency", std::isinf(check.maximum.frequency)}}},
          {"edges", edges},
          {"all_pass", check.all_pass}};
}

std::vector<std::string> CheckLines(const quarnel::SpecificationCheck& check) {
  std::vector<std::string> lines;
  if (!check.maximum.found) {
    lines.push_back("Check of the listed ladder: the passband transmits nothing. FAIL");
    return lines;
  }
  lines.push_back("Check of the listed ladder: loss below the passband maximum (loss " +
                  Fixed(check.maximum.loss_db, 6) + " dB at " +
                  FrequencyText(check.maximum.frequency) + ")");
  for (const quarnel::EdgeCheck& e : check.edges) {
    std::string line = quarnel::PadLeft(e.edge.name, 4) + "=" +
                       quarnel::PadLeft(FrequencyText(e.edge.frequency), 14) + "  ";
    line += e.transmission_zero ? std::string("transmission zero")
                                : quarnel::PadLeft(Fixed(e.relative_loss_db, 6), 14) + " dB";
    line += e.edge.passband ? "  <= Ap " : "  >= As ";
    line += Fixed(e.limit_db, 6) + " dB  " + (e.pass ? "PASS" : "FAIL");
    lines.push_back(std::move(line));
  }
  lines.push_back(check.all_pass ? "All band edges PASS." : "Some band edges FAIL.");
  return lines;
}

const char* kSweepHeader = "frequency_hz,loss_db,return_loss_db,group_delay_s";

std::string SweepCsvLine(const quarnel::AnalysisPoint& p) {
  std::string line = General(p.frequency) + ",";
  line += p.transmission_zero ? "transmission zero" : Fixed(p.loss_db, 6);
  line += ",";
  if (p.has_return_loss) line += p.matched ? "matched" : Fixed(p.return_loss_db, 6);
  line += ",";
  if (p.has_group_delay) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9e", p.group_delay_s);
    line += text;
  }
  return line;
}

nlohmann::json SweepPointJson(const quarnel::AnalysisPoint& p) {
  auto number_if = [](bool has, double v) {
    return has ? nlohmann::json(v) : nlohmann::json(nullptr);
  };
  return {{"frequency_hz", p.frequency},
          {"transmission_zero", p.transmission_zero},
          {"loss_db", number_if(!p.transmission_zero, p.loss_db)},
          {"matched", p.matched},
          {"return_loss_db", number_if(p.has_return_loss && !p.matched, p.return_loss_db)},
          {"group_delay_s", number_if(p.has_group_delay, p.group_delay_s)}};
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An option whose value is one of the keys of `choices` (any case); the
// value it stands for lands in `target`.
template <typename T>
void AddChoice(CLI::App& app, const std::string& name, const std::map<std::string, T>& choices,
               T& target, const std::string& help) {
  std::string names;
  for (const auto& [key, value] : choices)
    names += (names.empty() ? "" : "|") + key;
  app.add_option_function<std::string>(
         name, [&choices, &target](const std::string& text) { target = choices.at(Lower(text)); },
         help)
      ->check(CLI::Validator(
          [&choices, names](std::string& text) -> std::string {
            if (choices.count(Lower(text)) != 0) return {};
            return "'" + text + "' is not one of " + names;
          },
          "", ""))
      ->option_text(names);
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
      "Analysis of the listed ladder (only after a listing):\n"
      "  Loss is in dB against the lossless ideal: the available power of the source\n"
      "  resistor for R-R, the source voltage for 0-R and R-inf. --check measures the\n"
      "  loss below the passband maximum at fc and fs (fc1, fc2, fs1, fs2): a passband\n"
      "  edge passes at most Ap + 1e-6 dB down, a stopband edge at least As - 1e-6 dB.\n"
      "  --sweep prints a CSV table (frequency_hz,loss_db,return_loss_db,group_delay_s);\n"
      "  a loss at a transmission zero reads 'transmission zero', a perfect match\n"
      "  'matched'; the return loss is empty for 0-R, the group delay where it does\n"
      "  not exist. With --sweep the CSV alone goes to stdout and the results text and\n"
      "  the check lines go to stderr. With --json they all become members of the\n"
      "  object (circuit, check, sweep).\n"
      "\n"
      "Exit status:\n"
      "  0 when the element listing was produced (and, with --check, every band edge\n"
      "  passed), 1 when it was not (incomplete or refused specification), 2 for bad\n"
      "  options (a bad --sweep range included), 3 when the listing was produced but\n"
      "  --check found a band edge that fails, 4 when the --spice file could not be\n"
      "  written.\n"
      "\n"
      "A value starting with '-' is given as --fc=-1k.\n"
      "\n"
      "Examples:\n"
      "  $ quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50\n"
      "  $ quarnel-calc --ap 3 --as 40 --fc 1k --fs 2k --z 50 --json\n"
      "  $ quarnel-calc --form lpf --term rr --dual --ap 1 --as 30 --ws 2 --fc 4.7ｋ --z 75\n"
      "  $ quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50"
      " --check --sweep 500:2k:61 --spice bpf.cir");

  quarnel::Selections selections;
  static const std::map<std::string, quarnel::FilterForm> kForms{{"lpf", quarnel::FilterForm::LPF},
                                                                 {"hpf", quarnel::FilterForm::HPF},
                                                                 {"bpf", quarnel::FilterForm::BPF},
                                                                 {"bef", quarnel::FilterForm::BEF}};
  static const std::map<std::string, quarnel::Characteristic> kCharacteristics{
      {"ww", quarnel::Characteristic::WW}, {"tw", quarnel::Characteristic::TW}};
  static const std::map<std::string, quarnel::Termination> kTerminations{
      {"rr", quarnel::Termination::RR},
      {"ri", quarnel::Termination::RI},
      {"0r", quarnel::Termination::ZeroR}};
  AddChoice(app, "--form", kForms, selections.form,
            "Filter form: lpf (low-pass), hpf (high-pass), bpf (band-pass), bef "
            "(band-stop). Default lpf");
  AddChoice(app, "--char", kCharacteristics, selections.characteristic,
            "Amplitude characteristic: ww (maximally flat, Butterworth) or tw (equal "
            "ripple, Chebyshev). Default ww");
  AddChoice(app, "--term", kTerminations, selections.termination,
            "Termination: rr (resistor at both ends), ri (source resistor, open "
            "output), 0r (zero-ohm source, load resistor). Default rr");
  bool dual = false;
  app.add_flag("--dual", dual,
               "List the dual form of a ladder with resistors at both ends (the window's "
               "T/pi switch)");
  bool json = false;
  app.add_flag("--json", json,
               "Print one JSON object (fields, lines, warnings, elements, circuit; check "
               "and sweep when asked) instead of the results text");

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
  std::string sweep_text;
  CLI::Option* sweep_option =
      app.add_option("--sweep", sweep_text,
                     "After the listing, print the response of the ladder as CSV: F1:F2:N is N "
                     "points from F1 to F2 Hz spaced logarithmically, log:F1:F2:N the same, "
                     "lin:F1:F2:N spaced linearly. Frequencies take SI prefix letters (2.2k, 1M)")
          ->option_text("RANGE");
  bool check = false;
  app.add_flag("--check", check,
               "After the listing, check the loss of the ladder at the band edges against Ap "
               "and As (exit status 3 when an edge fails)");
  std::string spice_file;
  app.add_option("--spice", spice_file,
                 "After the listing, write the ladder as a SPICE netlist with its source, load "
                 "and an AC analysis card (the --sweep range at the points per decade its N "
                 "gives, or a decade beyond the band edges at 100 points per decade); ngspice -b "
                 "FILE prints vdb(out), which is minus the loss")
      ->option_text("FILE");

  std::map<Field, std::string> texts;
  for (const FieldOption& option : kFieldOptions) {
    app.add_option(std::string("--") + quarnel::FieldShortName(option.field), texts[option.field],
                   option.help)
        ->option_text("TEXT");
  }

  app.set_version_flag("--version", std::string("quarnel-calc ") + quarnel::kProjectVersion);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "quarnel-calc: " << e.what() << "\n"
              << "Run 'quarnel-calc --help' for the options and an example.\n";
    return kUsageError;
  }

  std::optional<SweepRequest> sweep;
  if (sweep_option->count() > 0) {
    std::string error;
    sweep = ParseSweep(sweep_text, error);
    if (!sweep) {
      std::cerr << "quarnel-calc: --sweep: " << error << "\n";
      return kUsageError;
    }
  }

  quarnel::MemorySeam seam;
  for (const auto& [field, text] : texts)
    seam.SetFieldText(field, text);
  quarnel::DesignState state;
  state.dual_ladder = dual;
  const quarnel::CalcOutcome outcome = quarnel::Recalculate(state, selections, seam, true);
  const bool analysis_asked = check || sweep || !spice_file.empty();

  std::optional<quarnel::LadderCircuit> circuit;
  std::optional<quarnel::SpecificationCheck> check_result;
  std::vector<quarnel::AnalysisPoint> sweep_points;
  if (outcome.listed) {
    circuit = quarnel::BuildLadderCircuit(state, *outcome.listed);
    if (check) check_result = quarnel::CheckSpecification(*circuit, state);
    if (sweep) {
      for (double f :
           quarnel::SweepFrequencies(sweep->start, sweep->stop, sweep->points, sweep->logarithmic))
        sweep_points.push_back(quarnel::AnalyzeLadder(*circuit, f));
    }
    if (!spice_file.empty()) {
      std::ofstream file(spice_file, std::ios::binary);
      file << quarnel::SpiceNetlist(*circuit, NetlistSweep(sweep, state));
      file.close();
      if (!file) {
        std::cerr << "quarnel-calc: cannot write the netlist to '" << spice_file << "'\n";
        return kNetlistNotWritten;
      }
    }
  }

  if (json) {
    nlohmann::json out;
    out["selections"] = {{"form", ChoiceName(kForms, state.filter_form)},
                         {"char", ChoiceName(kCharacteristics, state.characteristic)},
                         {"term", ChoiceName(kTerminations, state.termination)},
                         {"dual", state.dual_ladder}};
    nlohmann::json fields = nlohmann::json::object();
    for (Field f : quarnel::kAllFields)
      fields[quarnel::FieldShortName(f)] = seam.FieldText(f);
    out["fields"] = fields;
    out["lines"] = seam.lines;
    out["warnings"] = seam.warnings;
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
      out["circuit"] = CircuitJson(*circuit);
      if (check_result) out["check"] = CheckJson(*check_result);
      if (sweep) {
        nlohmann::json points = nlohmann::json::array();
        for (const quarnel::AnalysisPoint& p : sweep_points)
          points.push_back(SweepPointJson(p));
        out["sweep"] = {{"spacing", sweep->logarithmic ? "log" : "lin"}, {"points", points}};
      }
    }
    std::cout << out.dump(2) << "\n";
  } else {
    // With a sweep, stdout carries the CSV table alone.
    std::ostream& text = sweep ? std::cerr : std::cout;
    for (const std::string& line : seam.lines)
      text << line << "\n";
    for (const std::string& warning : seam.warnings) {
      std::cerr << UnixLineBreaks(warning) << "\n";
    }
    if (check_result) {
      for (const std::string& line : CheckLines(*check_result))
        text << line << "\n";
    }
    if (sweep && outcome.listed) {
      std::cout << kSweepHeader << "\n";
      for (const quarnel::AnalysisPoint& p : sweep_points)
        std::cout << SweepCsvLine(p) << "\n";
    }
  }
  if (!outcome.listed) {
    if (analysis_asked)
      std::cerr << "quarnel-calc: no element listing, so there is no ladder to analyse\n";
    return kNotListed;
  }
  if (check_result && !check_result->all_pass) return kCheckFailed;
  return kListed;
}
